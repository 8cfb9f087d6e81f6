#!/usr/bin/env bash
# Runs a Windows executable under Wine in a private prefix inside the build tree,
# creating the prefix (64-bit with its 32-bit half) on first use.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2; exit 2; }

# The build tree is the nearest folder above the program that holds CMakeCache.txt.
dir=$(cd "$(dirname "$1")" && pwd)
while [ "$dir" != "/" ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
[ -f "$dir/CMakeCache.txt" ] || dir=$(pwd)

export WINEPREFIX="${VQ_WINEPREFIX:-$dir/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

if [ ! -f "$WINEPREFIX/.vq-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.vq-ready" ]; then
    wine64=$(command -v wine64 || true)
    if [ -z "$wine64" ]; then
      wine64=$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | head -n 1 || true)
      [ -x "$wine64" ] || wine64=""
    fi
    [ -n "$wine64" ] || { echo "wine-run: the wine64 loader is not installed" >&2; exit 1; }
    "$wine64" wineboot -i >/dev/null 2>&1 || { echo "wine-run: wineboot failed for $WINEPREFIX" >&2; exit 1; }
    wineserver -w || true
    touch "$WINEPREFIX/.vq-ready"
  fi
  flock -u 9
fi

exec wine "$@"
