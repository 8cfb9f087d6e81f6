#!/usr/bin/env bash
# What a Windows user downloads: `cmake --install` and the CPack ZIP of a
# Windows build tree hold exactly the two DLLs and their type libraries,
# vqhost.exe, the header, GUID file and IDL files for developers and the
# README; the packed binaries are the built ones, carry no debug information
# (it stays beside them in the build tree) and the header names no build
# folder.
#   check-package.sh BUILD-TREE WORK-DIR PACKAGE-NAME OBJDUMP
set -euo pipefail
tree=$1 work=$2 name=$3 objdump=$4
expected="README.md
bin/doZororaviv.dll
bin/doZororaviv.tlb
bin/doZororavivReader.dll
bin/doZororavivReader.tlb
bin/vqhost.exe
include/doZororaviv.h
include/doZororaviv.idl
include/doZororavivReader.idl
include/doZororaviv_i.c"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cmake --install "$tree" --prefix "$work/install" >/dev/null
installed=$(cd "$work/install" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
[ "$installed" = "$expected" ] || { printf 'installed:\n%s\nexpected:\n%s\n' "$installed" "$expected"; exit 1; }

(cd "$tree" && cpack -G ZIP -B "$work/package" >/dev/null)
zip=$work/package/$name.zip
[ -f "$zip" ] || fail "no package $zip"
packed=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort)
[ "$packed" = "$expected" ] || { printf 'packed:\n%s\nexpected:\n%s\n' "$packed" "$expected"; exit 1; }
(cd "$work" && cmake -E tar xf "$zip")

for binary in bin/doZororaviv.dll bin/doZororavivReader.dll bin/vqhost.exe; do
  # The packed binary is the built one, and it is stripped.
  cmp "$work/$name/$binary" "$work/install/$binary"
  if "$objdump" -h "$work/$name/$binary" | grep '\.debug_' >/dev/null; then fail "$binary carries debug sections"; fi
  "$objdump" -h "$work/$name/$binary" | grep '\.gnu_debuglink' >/dev/null || fail "$binary names no debug file"
done
for debug in server/doZororaviv.dll.debug scriptreader/doZororavivReader.dll.debug tools/vqhost/vqhost.exe.debug; do
  [ -f "$tree/$debug" ] || fail "no $debug in the build tree"
  "$objdump" -h "$tree/$debug" | grep '\.debug_info' >/dev/null || fail "$debug holds no debug information"
done
# widl names its input in the first line: the bare file name, no build path.
first=$(head -n 1 "$work/$name/include/doZororaviv.h")
[[ "$first" == *"from doZororaviv.idl "* ]] || fail "the header's first line: $first"
if grep -q -e "$tree" -e "$(cd "$tree/.." && pwd)" "$work/$name/include/doZororaviv.h" "$work/$name/include/doZororaviv_i.c"; then
  fail "the generated files name a build folder"
fi
echo "install and $name.zip hold:"
printf '  %s\n' $expected
