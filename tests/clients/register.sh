#!/usr/bin/env bash
# Registers or removes COM servers in the clients' prefix with the regsvr32 of
# one architecture (silent), then checks the ProgIDs given after "--":
#   register.sh x64|x86 register|unregister DLL... [-- PROGID...]
# After registration each ProgID must resolve; after removal none may.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/winpath.sh"
arch=$1 action=$2
shift 2
dlls=() progids=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do dlls+=("$1"); shift; done
[ $# -gt 0 ] && shift
progids=("$@")

for dll in "${dlls[@]}"; do
  [ -f "$dll" ] || { echo "no such DLL: $dll" >&2; exit 1; }
  if [ "$action" = register ]; then
    "$here/wine-arch.sh" "$arch" regsvr32 /s "$(vq_winpath "$dll")" || { echo "regsvr32 failed for $dll" >&2; exit 1; }
  else
    "$here/wine-arch.sh" "$arch" regsvr32 /u /s "$(vq_winpath "$dll")" || { echo "regsvr32 /u failed for $dll" >&2; exit 1; }
  fi
done

for id in "${progids[@]}"; do
  if "$here/wine-arch.sh" "$arch" reg query "HKCR\\$id\\CLSID" >/dev/null 2>&1; then found=1; else found=0; fi
  if [ "$action" = register ] && [ $found = 0 ]; then echo "$id is not registered ($arch)" >&2; exit 1; fi
  if [ "$action" != register ] && [ $found = 1 ]; then echo "$id is still registered ($arch)" >&2; exit 1; fi
done
echo "$action: ${dlls[*]##*/} ($arch)"
