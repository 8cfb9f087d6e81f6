#!/usr/bin/env bash
# Runs one script client with the expected results and checks its last line:
#   run-script-client.sh x64|x86 SCRIPT EXPECTED-RESULTS
# cscript under Wine exits 0 even when the script fails, so the verdict is
# the script's own last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/winpath.sh"
arch=$1 script=$2 expected=$3

values=()
for name in resampler interpolator up-sampler; do
  line=$(grep -E "^$name " "$expected") || { echo "no '$name' line in $expected" >&2; exit 1; }
  read -r _ count sum <<<"$line"
  values+=("$count" "$sum")
done

output=$("$here/wine-arch.sh" "$arch" cscript //nologo "$(vq_winpath "$script")" "${values[@]}" 2>&1 | tr -d '\r') || true
printf '%s\n' "$output"
last=$(printf '%s\n' "$output" | grep -v '^[[:space:]]*$' | tail -n 1)
[ "$last" = "CLIENT OK" ] || { echo "$(basename "$script") ($arch) did not finish with CLIENT OK" >&2; exit 1; }
