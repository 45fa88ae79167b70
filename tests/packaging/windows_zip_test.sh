#!/bin/sh
# Checks the Windows release archive made from a mingw-w64 build tree.
#
#   windows_zip_test.sh BUILD_DIR CONFIG VERSION CMAKE CPACK EMULATOR OBJDUMP
#
# Builds the zip with cpack into a temporary folder and unpacks it; checks
# that the programs, the DLL with its import library, the header, the
# licence, a README.txt and the manual pages as text are in it; that the
# programs and the DLL import nothing but the system's own DLLs (the C++
# runtime is inside them); and that the unpacked programs, run under
# EMULATOR (wine), make a round trip with both compressors.
# Exit status 0 on success, 77 when a needed tool is missing (skipped),
# 1 on a failed check.
set -eu

. "$(dirname "$0")/../support/check_script.sh"
expect_arguments 7 "BUILD_DIR CONFIG VERSION CMAKE CPACK EMULATOR OBJDUMP" $#
build=$1
config=$2
version=$3
cmake_command=$4
cpack_command=$5
emulator=$6
objdump=$7

[ -x "$cpack_command" ] || cpack_command=$(command -v cpack || true)
[ -n "$cpack_command" ] || skip "cpack not found"
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

make_work vorpack-zip

set -- -G ZIP --config "$build/CPackConfig.cmake" -B "$work/package"
if [ -n "$config" ]; then set -- "$@" -C "$config"; fi
if ! (cd "$build" && "$cpack_command" "$@") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack -G ZIP failed"
fi
name=vorpack-$version-win64
zip=$work/package/$name.zip
[ -f "$zip" ] || fail "cpack made no $name.zip"

mkdir "$work/x"
(cd "$work/x" && "$cmake_command" -E tar xf "$zip") || fail "cannot unpack $zip"
top=$work/x/$name
for f in bin/vorpack.exe bin/vorpack_nonstrict.exe bin/vorunpack.exe bin/liblzh8.dll \
         lib/liblzh8.dll.a lib/liblzh8_static.a lib/pkgconfig/lzh8.pc lib/cmake/lzh8/lzh8Config.cmake \
         include/lzh8.h LICENSE.txt README.txt share/doc/vorpack/vorpack.txt share/doc/vorpack/vorunpack.txt; do
    [ -s "$top/$f" ] || fail "$f missing or empty in $name.zip"
done
grep -q "Permission is hereby granted" "$top/LICENSE.txt" || fail "LICENSE.txt is not the licence"
# README.txt: the release, the programs, the missing checksum; Windows'
# line ends throughout.
grep -q "^vorpack $version for 64-bit Windows" "$top/README.txt" || fail "README.txt does not name vorpack $version"
for word in 'vorpack.exe infile outfile' 'vorunpack.exe infile outfile' 'no checksum' 'include\lzh8.h'; do
    grep -qF "$word" "$top/README.txt" || fail "README.txt does not say '$word'"
done
if tr -d '\r' <"$top/README.txt" | cmp -s - "$top/README.txt"; then fail "README.txt has no CRLF line ends"; fi
for page in vorpack vorunpack; do
    text=$top/share/doc/vorpack/$page.txt
    grep -q "SYNOPSIS" "$text" || fail "$page.txt has no SYNOPSIS"
    if grep -q "$(printf '\010')" "$text"; then fail "$page.txt holds overstrike backspaces"; fi
    if grep -q "$(printf '\033')" "$text"; then fail "$page.txt holds terminal escapes"; fi
done

# What each binary loads: system DLLs only (no libstdc++, libgcc or
# winpthread DLL to ship beside it).
if [ -x "$objdump" ] || command -v "$objdump" >/dev/null 2>&1; then
    for f in bin/vorpack.exe bin/vorpack_nonstrict.exe bin/vorunpack.exe bin/liblzh8.dll; do
        imports=$("$objdump" -p "$top/$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
        [ -n "$imports" ] || fail "$f: objdump lists no imports"
        for dll in $imports; do
            case $dll in
            kernel32.dll|msvcrt.dll|shell32.dll|advapi32.dll|user32.dll|ucrtbase.dll|api-ms-win-*) ;;
            *) fail "$f loads $dll, which is not shipped" ;;
            esac
        done
    done
else
    echo "note: $objdump not found; imports not checked"
fi

# A round trip with the unpacked programs. The input holds every byte
# value, runs of line feeds and 0x1A (which text mode would alter).
sample=$work/sample.bin
i=0
while [ $i -lt 64 ]; do
    printf 'line %d\n\n\n\032\032\r\n' "$i"
    i=$((i + 1))
done >"$sample"
awk 'BEGIN { for (i = 0; i < 256; i++) printf "%c", i }' >>"$sample" 2>/dev/null || true
cat "$build/CMakeCache.txt" >>"$sample"
for compressor in vorpack vorpack_nonstrict; do
    rm -f "$work/packed" "$work/unpacked"
    (cd "$work" && "$emulator" "$top/bin/$compressor.exe" sample.bin packed >"$work/log" 2>&1) ||
        { cat "$work/log" >&2; fail "$compressor.exe failed"; }
    (cd "$work" && "$emulator" "$top/bin/vorunpack.exe" packed unpacked >"$work/log" 2>&1) ||
        { cat "$work/log" >&2; fail "vorunpack.exe failed on $compressor.exe's stream"; }
    cmp -s "$sample" "$work/unpacked" || fail "$compressor.exe and vorunpack.exe do not round-trip"
done
echo "ok: $name.zip"
