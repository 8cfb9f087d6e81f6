#!/usr/bin/env bash
# Compares the built library's ABI with the committed baseline.
#   check-abi.sh BASELINE SHARED_LIB HEADERS_DIR
set -euo pipefail
baseline=$1
lib=$2
headers=$3
# abidiff reads a damaged file as an empty corpus and reports no change:
# the baseline must parse and list every function of the header.
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' "$baseline" || {
  echo "the baseline $baseline does not parse" >&2
  exit 1
}
listed=$(grep -c "<elf-symbol name='dzr_" "$baseline" || true)
declared=$(grep -cE '^DZR_API [^(]* \**dzr_[a-z0-9_]+\(' "$headers/dozororaviv.h" || true)
if [ "$listed" -ne "$declared" ]; then
  echo "the baseline lists $listed functions, the header declares $declared" >&2
  exit 1
fi
current=$(mktemp)
trap 'rm -f "$current"' EXIT
# Both sides as the baseline was written (capi/abi/update-baseline.sh).
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-architecture \
  --headers-dir "$headers" --drop-private-types --exported-interfaces-only \
  --out-file "$current" "$lib"
if abidiff --no-show-locs "$baseline" "$current" >&2; then
  echo "ABI unchanged against $(basename "$baseline")"
  exit 0
fi
echo "the ABI differs from the baseline (see above). If the change is intended, run" >&2
echo "  capi/abi/update-baseline.sh" >&2
echo "and commit capi/abi/libdozororaviv.abi (a removal or change of an existing" >&2
echo "function or type also needs a new soname)." >&2
exit 1
