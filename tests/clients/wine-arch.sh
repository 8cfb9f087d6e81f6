#!/usr/bin/env bash
# Runs a Windows program of one architecture in the clients' private prefix:
#   wine-arch.sh x64|x86 regsvr32|cscript|reg|PROGRAM.exe [ARGS...]
# The system's own tools run from system32 through the 64-bit loader (x64) or
# from syswow64 through `wine` (x86): each architecture sees its own registry
# view; a program file runs on its own architecture's loader. VQ_WINEPREFIX
# names the prefix, VQ_WINE_RUN the project's Wine runner, which creates the
# prefix on first use and keeps one Wine server for the run.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: wine-arch.sh x64|x86 TOOL [ARGS...]" >&2; exit 2; }
arch=$1
shift
: "${VQ_WINEPREFIX:?VQ_WINEPREFIX must name the prefix}"
: "${VQ_WINE_RUN:?VQ_WINE_RUN must name cmake/wine-run.sh}"
export VQ_WINEPREFIX
exec "$VQ_WINE_RUN" --arch "$arch" "$@"
