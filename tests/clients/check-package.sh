#!/usr/bin/env bash
# What a Windows user downloads: `cmake --install` and the CPack ZIP of a
# Windows build tree hold exactly the DLL, its type library, vqhost.exe, the
# header and GUID file for C++ callers and the README.
#   check-package.sh BUILD-TREE WORK-DIR PACKAGE-NAME
set -euo pipefail
tree=$1 work=$2 name=$3
expected="README.md
bin/doZororaviv.dll
bin/doZororaviv.tlb
bin/vqhost.exe
include/doZororaviv.h
include/doZororaviv_i.c"

rm -rf "$work"
mkdir -p "$work"
cmake --install "$tree" --prefix "$work/install" >/dev/null
installed=$(cd "$work/install" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || { printf 'installed:\n%s\nexpected:\n%s\n' "$installed" "$expected"; exit 1; }

(cd "$tree" && cpack -G ZIP -B "$work/package" >/dev/null)
zip=$work/package/$name.zip
[ -f "$zip" ] || { echo "no package $zip"; exit 1; }
packed=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sed "s|^$name/||" | sort)
[ "$packed" = "$expected" ] || { printf 'packed:\n%s\nexpected:\n%s\n' "$packed" "$expected"; exit 1; }
# The packed DLL is the built one.
(cd "$work" && cmake -E tar xf "$zip")
cmp "$work/$name/bin/doZororaviv.dll" "$work/install/bin/doZororaviv.dll"
echo "install and $name.zip hold:"
printf '  %s\n' $expected
