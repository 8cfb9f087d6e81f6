#!/usr/bin/env bash
# Registers or removes COM servers in the clients' prefix with the regsvr32 of
# one architecture (silent), then checks the ProgIDs given after "--":
#   register.sh x64|x86 register|unregister DLL... [-- PROGID...]
# After registration each ProgID must resolve; after removal none may, and
# with VQ_CHECK_HOST naming vqhost.exe, a host then fails cleanly: exit 1 and
# a message that the server is not registered.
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

if [ "$action" != register ] && [ -n "${VQ_CHECK_HOST:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A 16-bit mono WAVE file of 100 zero frames.
  { printf 'RIFF\xe4\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\xc8\x00\x00\x00'
    head -c 200 /dev/zero; } >"$work/in.wav"
  set +e
  message=$("$here/wine-arch.sh" "$arch" "$VQ_CHECK_HOST" "$(vq_winpath "$work/in.wav")" "$(vq_winpath "$work/out.wav")" --rate 48000 2>&1)
  status=$?
  set -e
  if [ $status != 1 ] || ! grep -q "registered" <<<"$message" || [ -e "$work/out.wav" ]; then
    echo "vqhost without a registered server: exit $status, '$message'" >&2
    exit 1
  fi
  echo "vqhost without the server: exit 1, $(tr -d '\r' <<<"$message")"
fi
echo "$action: ${dlls[*]##*/} ($arch)"
