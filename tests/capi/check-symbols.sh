#!/usr/bin/env bash
# The shared library exports dzr_* alone, under its symbol version, with the
# versioned soname; the static library leaves only dzr_* global.
#   check-symbols.sh SHARED_LIB STATIC_LIB SONAME
set -euo pipefail
shared=$1
static=$2
soname=$3
fail=0
others=$(nm -D --defined-only "$shared" | awk '{print $3}' | grep -v -e '^dzr_[a-z0-9_]*@@DOZORORAVIV_0$' -e '^DOZORORAVIV_0$' || true)
if [ -n "$others" ]; then
  echo "exported besides the interface:" >&2
  echo "$others" | head -20 >&2
  fail=1
fi
count=$(nm -D --defined-only "$shared" | grep -c ' dzr_' || true)
header=$(grep -cE '^DZR_API [^(]* \**dzr_[a-z0-9_]+\(' "$(dirname "$0")/../../capi/include/dozororaviv.h" || true)
if [ "$count" -ne "$header" ]; then
  echo "the library exports $count dzr_ functions, the header declares $header" >&2
  fail=1
fi
if ! readelf -d "$shared" | grep "Library soname: \[$soname\]" >/dev/null; then
  echo "soname is not $soname" >&2
  fail=1
fi
others=$(nm -g --defined-only "$static" | awk 'NF == 3 {print $3}' | grep -v '^dzr_' || true)
if [ -n "$others" ]; then
  echo "global in the static library besides the interface:" >&2
  echo "$others" | head -20 >&2
  fail=1
fi
[ $fail -eq 0 ] && echo "symbols: $count dzr_ functions, soname $soname"
exit $fail
