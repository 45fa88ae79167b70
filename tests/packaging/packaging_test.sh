#!/bin/sh
# Checks an installation of vorpack from a build tree.
#
#   packaging_test.sh deb|install BUILD_DIR CONFIG VERSION CMAKE CPACK
#
# deb:     builds the Debian packages with cpack into a temporary folder
#          (vorpack: the programs; liblzh8-0: the shared library; liblzh8-dev:
#          what builds against it), checks their control fields, what each
#          holds and (where lintian is installed) what lintian says, and
#          unpacks them with dpkg -x.
# install: runs cmake --install into a temporary prefix.
# Then, in both modes: the three programs and the manual pages are in place,
# both compressors make a round trip through vorunpack, and groff finds
# nothing to warn about in the installed pages.
# Exit status 0 on success, 77 when a needed tool is missing (skipped),
# 1 on a failed check.
set -eu

. "$(dirname "$0")/../support/check_script.sh"
expect_arguments 6 "deb|install BUILD_DIR CONFIG VERSION CMAKE CPACK" $#
mode=$1
build=$2
config=$3
version=$4
cmake_command=$5
cpack_command=$6

make_work vorpack-packaging
root=$work/root
unset DESTDIR

case $mode in
deb)
    if [ ! -x "$cpack_command" ]; then
        cpack_command=$(command -v cpack || true)
    fi
    [ -n "$cpack_command" ] || skip "cpack not found"
    command -v dpkg >/dev/null 2>&1 || skip "dpkg not found"
    command -v dpkg-deb >/dev/null 2>&1 || skip "dpkg-deb not found"
    [ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

    # -B keeps the package and CPack's staging folder out of the build tree.
    set -- -G DEB --config "$build/CPackConfig.cmake" -B "$work/package"
    if [ -n "$config" ]; then set -- "$@" -C "$config"; fi
    if ! (cd "$build" && "$cpack_command" "$@") >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log" >&2
        fail "cpack -G DEB failed"
    fi
    [ ! -e "$build/_CPack_Packages" ] || echo "note: $build/_CPack_Packages exists" >&2

    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch 2>/dev/null || true)
    [ -n "$multiarch" ] || skip "no multiarch triplet (dpkg-architecture, gcc -print-multiarch)"
    for package in vorpack liblzh8-0 liblzh8-dev; do
        deb=$work/package/${package}_${version}_$(dpkg --print-architecture).deb
        [ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work/package")"
        echo "package: $(basename "$deb")"
        dpkg-deb --field "$deb" >"$work/control" || fail "dpkg-deb cannot read $deb"
        cat "$work/control"
        field() {
            sed -n "s/^$1: //p" "$work/control"
        }
        case $package in
        vorpack) section=utils ;;
        liblzh8-0) section=libs ;;
        liblzh8-dev) section=libdevel ;;
        esac
        [ "$(field Package)" = "$package" ] || fail "Package is not $package"
        [ "$(field Version)" = "$version" ] || fail "$package: Version is not $version"
        [ "$(field Section)" = "$section" ] || fail "$package: Section is not $section"
        [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "$package: Architecture is not $(dpkg --print-architecture)"
        case $(field Maintainer) in
        *vorpack*'<'*@*'>') ;;
        *) fail "$package: the Maintainer does not name the project with an address: $(field Maintainer)" ;;
        esac
        case $(field Maintainer) in *example.*) fail "$package: an example Maintainer" ;; esac
        [ -n "$(field Description)" ] || fail "$package: no Description"
        grep -q '^ ' "$work/control" || fail "$package: no long description"
        # What the package holds, and nothing else.
        dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' >"$work/$package.files"
        case $package in
        vorpack) allowed='^usr/bin/vorpack$|^usr/bin/vorpack_nonstrict$|^usr/bin/vorunpack$|^usr/share/man/man1/|^usr/share/doc/vorpack/' ;;
        liblzh8-0) allowed="^usr/lib/$multiarch/liblzh8\.so\.0(\.|$)|^usr/share/doc/liblzh8-0/" ;;
        liblzh8-dev) allowed="^usr/include/lzh8\.h$|^usr/lib/$multiarch/(liblzh8\.a|liblzh8\.so|pkgconfig/lzh8\.pc|cmake/lzh8/.*)$|^usr/share/doc/liblzh8-dev/" ;;
        esac
        extra=$(grep -Ev "$allowed" "$work/$package.files" || true)
        [ -z "$extra" ] || fail "$package holds files of another package: $extra"
        for doc in copyright changelog.gz; do
            grep -qx "usr/share/doc/$package/$doc" "$work/$package.files" || fail "$package has no usr/share/doc/$package/$doc"
        done
        dpkg -x "$deb" "$root" || fail "dpkg -x $deb failed"
        # Depends names a package holding each shared library that a
        # program or library of the package needs, and the C++ runtime only
        # where one of them loads it.
        if command -v readelf >/dev/null 2>&1; then
            depends=" $(field Depends | tr ',|' '  ') "
            needs_cxx=no
            for file in $(grep -E '^usr/bin/|\.so\.0\.' "$work/$package.files"); do
                for library in $(readelf -d "$root/$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
                    case $library in libstdc++*) needs_cxx=yes ;; esac
                    packages=$(dpkg -S "*/$library" 2>/dev/null | sed 's/[:,].*//' | sort -u)
                    [ -n "$packages" ] || fail "$file needs $library, which no installed package holds"
                    named=no
                    for p in $packages; do
                        case $depends in *" $p "* | *" $p:"*) named=yes ;; esac
                    done
                    [ $named = yes ] || fail "$file needs $library, but Depends of $package names none of: $packages"
                done
            done
            names_cxx=no
            case $depends in *" libstdc++"*) names_cxx=yes ;; esac
            [ "$needs_cxx" = "$names_cxx" ] || fail "$package needs libstdc++: $needs_cxx; Depends names it: $names_cxx"
        else
            echo "readelf not found: Depends check skipped"
        fi
        # lintian: what it still says is explained in packaging's notes
        # (README, "Install"): programs linked statically on purpose, and
        # CPack's ldconfig calls beside the trigger.
        if command -v lintian >/dev/null 2>&1; then
            lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
            cat "$work/lintian.log"
            unexplained=$(grep -E '^[EW]: ' "$work/lintian.log" |
                grep -Ev ': (statically-linked-binary|maintscript-calls-ldconfig) ' || true)
            [ -z "$unexplained" ] || fail "lintian on $package: $unexplained"
        else
            echo "lintian not found: lintian check skipped"
        fi
    done
    [ "$(dpkg-deb --field "$work/package/liblzh8-dev_${version}_$(dpkg --print-architecture).deb" Depends)" = "liblzh8-0 (= $version)" ] ||
        fail "liblzh8-dev does not depend on liblzh8-0 (= $version)"
    dpkg-deb -e "$work/package/liblzh8-0_${version}_$(dpkg --print-architecture).deb" "$work/lib-control"
    grep -qx "liblzh8 0 liblzh8-0 (>= $version)" "$work/lib-control/shlibs" || fail "liblzh8-0 has no shlibs for liblzh8.so.0"
    grep -qx 'activate-noawait ldconfig' "$work/lib-control/triggers" || fail "liblzh8-0 has no ldconfig trigger"
    ;;
install)
    set -- --install "$build" --prefix "$root/usr"
    if [ -n "$config" ]; then set -- "$@" --config "$config"; fi
    if ! "$cmake_command" "$@" >"$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        fail "cmake --install failed"
    fi
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac

usr=$root/usr
bin=$usr/bin
man1=$usr/share/man/man1

echo "installed files:"
(cd "$root" && find . -type f -o -type l | sort)

# Programs.
for program in vorpack vorpack_nonstrict vorunpack; do
    [ -f "$bin/$program" ] && [ -x "$bin/$program" ] || fail "$bin/$program missing or not executable"
done
# The library: shared (with its version and SONAME) and static, the header,
# the pkg-config file and the CMake package.
# The library directory: lib/<multiarch> on Debian, lib elsewhere.
lib=$(dirname "$(find "$usr/lib" -name liblzh8.a | head -n 1)")
[ -d "$lib" ] || fail "no liblzh8.a below $usr/lib"
for file in "$lib/liblzh8.a" "$lib/liblzh8.so" "$lib/liblzh8.so.0" "$lib/liblzh8.so.$version" \
            "$usr/include/lzh8.h" "$lib/pkgconfig/lzh8.pc" "$lib/cmake/lzh8/lzh8Config.cmake" \
            "$lib/cmake/lzh8/lzh8ConfigVersion.cmake" "$lib/cmake/lzh8/lzh8Targets.cmake"; do
    [ -e "$file" ] || fail "$file missing"
done
if command -v readelf >/dev/null 2>&1; then
    readelf -d "$lib/liblzh8.so.$version" | grep -q 'SONAME.*\[liblzh8\.so\.0\]' || fail "liblzh8.so.$version has no SONAME liblzh8.so.0"
fi
# Nothing but the programs, the library and their documentation.
unexpected=$(cd "$root" && find . \( -type f -o -type l \) \
    ! -path './usr/bin/*' ! -path './usr/share/man/*' ! -path './usr/share/doc/*' \
    ! -path './usr/include/lzh8.h' ! -path "./${lib#"$root"/}/liblzh8.*" ! -path "./${lib#"$root"/}/pkgconfig/lzh8.pc" \
    ! -path "./${lib#"$root"/}/cmake/lzh8/*" | sort)
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"
for name in $(ls "$bin"); do
    case $name in
    vorpack | vorpack_nonstrict | vorunpack) ;;
    *) fail "unexpected program $bin/$name" ;;
    esac
done

# The licence, where Debian looks for it.
copyright=$usr/share/doc/vorpack/copyright
[ -f "$copyright" ] || fail "$copyright missing"
grep -q '^License: MIT' "$copyright" || fail "$copyright names no MIT licence"
grep -q 'Permission is hereby granted' "$copyright" || fail "$copyright lacks the licence text"

# Manual pages, compressed or not; each one copied out as plain roff.
mkdir "$work/pages"
for page in vorpack vorpack_nonstrict vorunpack; do
    if [ -f "$man1/$page.1.gz" ]; then
        command -v gzip >/dev/null 2>&1 || skip "gzip not found to read $man1/$page.1.gz"
        gzip -dc "$man1/$page.1.gz" >"$work/pages/$page.1" || fail "$man1/$page.1.gz is not gzip"
    elif [ -f "$man1/$page.1" ]; then
        cp "$man1/$page.1" "$work/pages/$page.1"
    else
        fail "$man1/$page.1(.gz) missing"
    fi
    grep -q '^\.TH ' "$work/pages/$page.1" || fail "$page.1 has no .TH line"
done
grep -q 'vorpack_nonstrict' "$work/pages/vorpack_nonstrict.1" || fail "vorpack_nonstrict.1 does not describe vorpack_nonstrict"

# Wrong usage: banner, empty line, usage line on standard output, status 1.
check_usage() {
    program=$1
    banner=$2
    status=0
    "$bin/$program" >"$work/usage.out" 2>"$work/usage.err" || status=$?
    [ "$status" -eq 1 ] || fail "$program without arguments: status $status, expected 1"
    [ "$(sed -n 1p "$work/usage.out")" = "$banner" ] || fail "$program banner: $(sed -n 1p "$work/usage.out")"
    [ -z "$(sed -n 2p "$work/usage.out")" ] || fail "$program: no empty line after the banner"
    sed -n 3p "$work/usage.out" | grep -q "^Usage: .*$program infile outfile\$" || fail "$program usage line: $(sed -n 3p "$work/usage.out")"
    [ ! -s "$work/usage.err" ] || fail "$program wrote to standard error on wrong usage"
}
check_usage vorpack "vorpack 0.8 Nov  2 2009"
check_usage vorpack_nonstrict "vorpack 0.8 nonstrict Nov  2 2009"
check_usage vorunpack "vorunpack 0.8 Nov  2 2009"

# Round trip of a small file with text, a long run of one byte and binary
# data, through each compressor and back.
input=$work/input.bin
i=0
while [ $i -lt 300 ]; do
    echo "line $i of the packaging round trip, abcabcabcabc"
    i=$((i + 1))
done >"$input"
head -c 5000 /dev/zero >>"$input"
cat "$bin/vorunpack" >>"$input"
size=$(wc -c <"$input" | tr -d ' ')

for compressor in vorpack vorpack_nonstrict; do
    packed=$work/$compressor.lzh8
    unpacked=$work/$compressor.out
    status=0
    "$bin/$compressor" "$input" "$packed" >"$work/pack.out" 2>"$work/pack.err" || status=$?
    [ "$status" -eq 0 ] || { cat "$work/pack.err" >&2; fail "$compressor: status $status"; }
    [ ! -s "$work/pack.out" ] || fail "$compressor wrote to standard output"
    grep -q '^0 bytes done (0%)$' "$work/pack.err" || fail "$compressor: no progress line"
    [ "$(od -An -tx1 -N1 "$packed" | tr -d ' ')" = 40 ] || fail "$compressor: output does not start with 0x40"
    packed_size=$(wc -c <"$packed" | tr -d ' ')
    [ "$packed_size" -lt "$size" ] || fail "$compressor: $packed_size bytes from $size"

    status=0
    "$bin/vorunpack" "$packed" "$unpacked" >"$work/unpack.out" 2>"$work/unpack.err" || status=$?
    [ "$status" -eq 0 ] || { cat "$work/unpack.err" >&2; fail "vorunpack of $compressor output: status $status"; }
    [ ! -s "$work/unpack.out" ] && [ ! -s "$work/unpack.err" ] || fail "vorunpack printed something on success"
    cmp "$input" "$unpacked" || fail "round trip through $compressor differs"
    echo "round trip through $compressor: $size -> $packed_size bytes"
done
cmp -s "$work/vorpack.lzh8" "$work/vorpack_nonstrict.lzh8" && fail "vorpack and vorpack_nonstrict wrote the same stream"

# A failure: not LZH8, status 1, one report on standard error, empty output.
status=0
"$bin/vorunpack" "$input" "$work/bad.out" >/dev/null 2>"$work/bad.err" || status=$?
[ "$status" -eq 1 ] || fail "vorunpack of a non-LZH8 file: status $status"
grep -q ':analyze_LZH8: not LZH8$' "$work/bad.err" || fail "vorunpack report: $(cat "$work/bad.err")"
[ -f "$work/bad.out" ] && [ ! -s "$work/bad.out" ] || fail "vorunpack output not empty after a failure"

# The pages format without warnings.
if command -v groff >/dev/null 2>&1; then
    for page in vorpack vorpack_nonstrict vorunpack; do
        status=0
        groff -man -ww -z "$work/pages/$page.1" >"$work/groff.log" 2>&1 || status=$?
        [ "$status" -eq 0 ] && [ ! -s "$work/groff.log" ] || {
            cat "$work/groff.log" >&2
            fail "groff -man -ww -z $page.1: status $status"
        }
    done
    echo "groff: no warnings"
else
    echo "groff not found: page check skipped"
fi

echo "packaging ($mode): all checks passed"
