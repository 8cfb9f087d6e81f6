#!/usr/bin/env bash
# The README's VBScript and JScript examples, copied from the README as a
# reader would, run by this architecture's script host against the registered
# server and script reader: each language's blocks in order, then a last line
# of the test's own (cscript under Wine reports no script error).
#   run-readme-scripts.sh x64|x86 README WORK-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/winpath.sh"
arch=$1 readme=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
blocks() { awk -v lang="$1" '$0 == "```" lang { inside = 1; next } /^```/ { inside = 0 } inside' "$readme"; }
{ blocks vbscript; echo 'WScript.Echo "README EXAMPLES OK " & UBound(values)'; } >"$work/examples.vbs"
{ blocks javascript; echo 'WScript.Echo("README EXAMPLES OK " + values.length);'; } >"$work/examples.js"
for script in examples.vbs examples.js; do
  [ "$(grep -c . "$work/$script")" -gt 5 ] || { echo "no examples found in $readme" >&2; exit 1; }
  "$here/wine-arch.sh" "$arch" cscript //nologo "$(vq_winpath "$work/$script")" >"$work/$script.log" 2>&1 || true
  last=$(tr -d '\r' <"$work/$script.log" | grep -v '^[[:space:]]*$' | tail -n 1)
  [[ "$last" == "README EXAMPLES OK "* ]] || { tail -n 5 "$work/$script.log" >&2; echo "$script ($arch) did not finish: '$last'" >&2; exit 1; }
  echo "$script ($arch): ${last#README EXAMPLES OK } is the last index read"
done
