#!/bin/sh
# Builds a C99 program against liblzh8 as a user would, from an installation
# of this build tree: once with pkg-config, and as a C-only CMake project
# with find_package(lzh8), against lzh8::lzh8 and lzh8::lzh8_static. Each build compresses a sample in both forms and at
# several thread counts, gets the programs' exact bytes, decodes them back
# and receives "not LZH8" and "unexpected EOF" as values.
#
#   consumer_test.sh BUILD_DIR CONFIG CMAKE SOURCE_DIR VORPACK VORPACK_NONSTRICT TREE
#
# The sample is the C++ sources under TREE, about a megabyte: enough for
# the compressor to use several threads.
#
# CONSUMER_CFLAGS, when set, go to both builds: a library built under the
# sanitizers needs its users built under them too.
#
# Exit status 0 on success, 77 when a needed tool is missing (skipped), 1 on
# a failed check.
set -eu

. "$(dirname "$0")/../../support/check_script.sh"
expect_arguments 7 "BUILD_DIR CONFIG CMAKE SOURCE_DIR VORPACK VORPACK_NONSTRICT TREE" $#
build=$1
config=$2
cmake_command=$3
source=$4
vorpack=$5
vorpack_nonstrict=$6
tree=$7

cc=${CC:-cc}
command -v "$cc" >/dev/null 2>&1 || skip "no C compiler ($cc)"
command -v pkg-config >/dev/null 2>&1 || skip "pkg-config not found"

make_work lzh8-consumer
prefix=$work/prefix
sample=$work/sample
find "$tree" -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort | xargs cat > "$sample"
while [ "$(wc -c < "$sample")" -lt 1000000 ]; do cat "$sample" "$sample" > "$sample.twice"; mv "$sample.twice" "$sample"; done

set -- --install "$build" --prefix "$prefix"
if [ -n "$config" ]; then set -- "$@" --config "$config"; fi
"$cmake_command" "$@" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
# The library directory: lib/<multiarch> on Debian, lib elsewhere.
libdir=$(dirname "$(find "$prefix/lib" -name 'liblzh8.a' | head -n 1)")
[ -d "$libdir" ] || fail "no liblzh8.a below $prefix/lib"

# The programs' own streams of the sample, to compare with.
"$vorpack" "$sample" "$work/expected.strict" 2>/dev/null || fail "vorpack failed on the sample"
"$vorpack_nonstrict" "$sample" "$work/expected.nonstrict" 2>/dev/null || fail "vorpack_nonstrict failed on the sample"

check_run() {
    name=$1
    program=$2
    # The shared library is found where it was installed.
    if ! LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$program" "$sample" "$work/$name" \
        >"$work/$name.log" 2>&1; then
        cat "$work/$name.log" >&2
        fail "$name: the program's checks failed"
    fi
    cat "$work/$name.log"
    grep -q '^0 failed$' "$work/$name.log" || fail "$name: not every check ran"
    cmp "$work/$name.strict" "$work/expected.strict" || fail "$name: the strict stream differs from vorpack's"
    cmp "$work/$name.nonstrict" "$work/expected.nonstrict" || fail "$name: the nonstrict stream differs from vorpack_nonstrict's"
}

# pkg-config.
PKG_CONFIG_PATH="$libdir/pkgconfig"
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs lzh8) || fail "pkg-config knows no lzh8"
echo "pkg-config --cflags --libs lzh8: $flags"
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror ${CONSUMER_CFLAGS:-} -o "$work/roundtrip-pkgconfig" "$source/roundtrip.c" $flags \
    || fail "the C program does not build with pkg-config's flags"
check_run pkgconfig "$work/roundtrip-pkgconfig"

# CMake's find_package.
"$cmake_command" -S "$source" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="${CONSUMER_CFLAGS:-}" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "find_package(lzh8) failed"; }
"$cmake_command" --build "$work/cmake-build" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "the CMake project does not build"; }
check_run cmake "$work/cmake-build/roundtrip"
# The static library from C: no shared liblzh8 loaded.
if command -v readelf >/dev/null 2>&1; then
    if readelf -d "$work/cmake-build/roundtrip_static" | grep -q 'NEEDED.*liblzh8'; then
        fail "roundtrip_static loads the shared liblzh8"
    fi
fi
check_run cmake-static "$work/cmake-build/roundtrip_static"

echo "consumers: all checks passed"
