#!/usr/bin/env bash
# Runs a Windows program of one architecture in the clients' private prefix:
#   wine-arch.sh x64|x86 regsvr32|cscript|PROGRAM.exe [ARGS...]
# The system's own tools run from system32 through the 64-bit loader (x64) or
# from syswow64 through `wine` (x86): each architecture sees its own registry
# view. VQ_WINEPREFIX names the prefix; it is created on first use by the
# project's Wine runner (VQ_WINE_RUN).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: wine-arch.sh x64|x86 TOOL [ARGS...]" >&2; exit 2; }
arch=$1 tool=$2
shift 2
: "${VQ_WINEPREFIX:?VQ_WINEPREFIX must name the prefix}"
: "${VQ_WINE_RUN:?VQ_WINE_RUN must name cmake/wine-run.sh}"
export VQ_WINEPREFIX WINEPREFIX=$VQ_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$VQ_WINEPREFIX/.vq-ready" ]; then
  "$VQ_WINE_RUN" cmd /c exit >/dev/null 2>&1 || true
  [ -f "$VQ_WINEPREFIX/.vq-ready" ] || { echo "wine-arch: cannot create $VQ_WINEPREFIX" >&2; exit 1; }
fi

wine64=$(command -v wine64 || true)
if [ -z "$wine64" ]; then
  wine64=$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | head -n 1 || true)
fi

case "$tool" in
  regsvr32|cscript|reg)
    if [ "$arch" = x64 ]; then
      [ -x "$wine64" ] || { echo "wine-arch: the wine64 loader is not installed" >&2; exit 1; }
      exec "$wine64" "C:\\windows\\system32\\$tool.exe" "$@"
    fi
    exec wine "C:\\windows\\syswow64\\$tool.exe" "$@"
    ;;
  *)
    exec wine "$tool" "$@"
    ;;
esac
