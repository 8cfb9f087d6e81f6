#!/usr/bin/env bash
# Checks doZororaviv.dll with objdump -p: the export directory names
# doZororaviv.dll and exports exactly the six functions by plain name, and the
# DLL imports only system DLLs (the C and C++ runtimes are linked in).
set -euo pipefail
objdump=$1
dll=$2
dump=$("$objdump" -p "$dll")

name=$(sed -n 's/^Name[[:space:]]\+[0-9a-f]\+[[:space:]]\+\(.*\)$/\1/p' <<<"$dump")
[ "$name" = "doZororaviv.dll" ] || { echo "export directory names '$name'" >&2; exit 1; }

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]\+\][[:space:]]\+\([^[:space:]]\+\)$/\1/p' | sort | tr '\n' ' ')
want="DllCanUnloadNow DllGetClassObject DllInstall DllMain DllRegisterServer DllUnregisterServer "
[ "$exports" = "$want" ] || { echo "exports: '$exports', expected '$want'" >&2; exit 1; }

system="ADVAPI32.dll KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll USER32.dll VERSION.dll"
imports=$(sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' <<<"$dump")
[ -n "$imports" ] || { echo "no import table found" >&2; exit 1; }
for dll_name in $imports; do
  found=0
  for s in $system; do
    [ "${dll_name,,}" = "${s,,}" ] && found=1
  done
  [ $found -eq 1 ] || { echo "imports a non-system DLL: $dll_name" >&2; exit 1; }
done
echo "exports: $exports; imports: $(tr '\n' ' ' <<<"$imports")"
