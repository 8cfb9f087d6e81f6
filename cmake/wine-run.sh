#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix inside the build tree,
# creating the prefix (64-bit with its 32-bit half) on first use:
#   wine-run.sh [--arch x64|x86] PROGRAM [ARGS...]
# PROGRAM is a file (its own architecture's loader runs it) or a program of
# the prefix such as cmd, regsvr32 or cscript (started from system32 for x64,
# syswow64 for x86, the default; each architecture sees its own registry view).
#
# Two things keep a parallel test run from tripping over Wine's process start:
# - Each program runs on the loader of its own architecture. The 32-bit `wine`
#   cannot load a 64-bit program itself: it starts start.exe, whose
#   ShellExecuteEx launches the program once more and reports "ShellExecuteEx
#   failed: Internal error" when that launch dies in its start-up.
# - One Wine server per prefix serves the whole run. Debian's wineserver ends
#   (-p0) as soon as its last process exits; a program that starts while the
#   server winds down finds the system processes leaving or is
#   refused until the old server has gone. Here the server lingers for
#   VQ_WINE_LINGER seconds (60) after the last process, and the server is
#   booted with nothing attached to it: its system processes keep
#   the standard handles of the process that boots it, and would hold a
#   caller's pipe open for as long as they live.
set -euo pipefail
arch=""
if [ "${1:-}" = --arch ]; then
  arch=${2:-}
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--arch x64|x86] PROGRAM [ARGS...]" >&2; exit 2; }

# The build tree is the nearest folder above the program that holds CMakeCache.txt.
dir=$(cd "$(dirname "$1")" 2>/dev/null && pwd || pwd)
while [ "$dir" != "/" ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
[ -f "$dir/CMakeCache.txt" ] || dir=$(pwd)

export WINEPREFIX="${VQ_WINEPREFIX:-$dir/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

wine64=$(command -v wine64 || true)
if [ -z "$wine64" ]; then
  wine64=$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | head -n 1 || true)
  [ -x "$wine64" ] || wine64=""
fi
[ -n "$wine64" ] || { echo "wine-run: the wine64 loader is not installed" >&2; exit 1; }

# Boots a fresh prefix at $1.
boot_prefix() {
  WINEPREFIX="$1" "$wine64" wineboot -i </dev/null >/dev/null 2>&1 ||
    { echo "wine-run: wineboot failed for $1" >&2; exit 1; }
  WINEPREFIX="$1" wineserver -w || true
  touch "$1/.vq-ready"
}

# A booted prefix holds about 1.3 GB of Wine's own programs, which no test
# writes. Every prefix of a folder is cloned from one pristine booted prefix:
# the programs below drive_c/windows are hard links to its copies, everything
# else is a copy of its own (the wineserver rewrites the registry files in
# place, so a shared one would carry one prefix's registrations into all).
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/.vq-ready" ]; then
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.vq-ready" ]; then
    template="$(dirname "$WINEPREFIX")/.wine-template"
    exec 7>"$template.lock"
    flock 7
    [ -f "$template/.vq-ready" ] || { rm -rf "$template"; boot_prefix "$template"; }
    flock -u 7
    exec 7>&-
    # Built aside and moved in whole: others look for the ready mark unlocked.
    clone="$WINEPREFIX.clone"
    rm -rf "$clone" "$WINEPREFIX"
    if cp -al "$template" "$clone" 2>/dev/null; then
      (cd "$template" && find . -type f ! \( -path './drive_c/windows/*' \( -name '*.dll' -o \
        -name '*.exe' -o -name '*.drv' -o -name '*.sys' -o -name '*.ocx' -o -name '*.acm' -o \
        -name '*.cpl' -o -name '*.ds' -o -name '*.tlb' -o -name '*.nls' -o -name '*.msstyles' \) \) \
        -print0) |
        while IFS= read -r -d '' f; do
          cp -p --remove-destination "$template/$f" "$clone/$f"
        done
      if [ -n "$(find "$clone" -maxdepth 1 -name '*.reg' -links +1)" ]; then
        echo "wine-run: $clone shares a registry file with its template" >&2
        exit 1
      fi
    else
      # A file system without hard links: a plain copy.
      rm -rf "$clone"
      cp -a "$template" "$clone"
    fi
    mv "$clone" "$WINEPREFIX"
  fi
  flock -u 9
  exec 9>&-
fi

# The server: whoever starts it boots it, the others wait for that.
exec 8>"$WINEPREFIX.server"
flock 8
if wineserver -p"${VQ_WINE_LINGER:-60}" </dev/null >/dev/null 2>&1; then
  "$wine64" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
fi
flock -u 8
exec 8>&-

# A program file's architecture is its PE header's; the prefix's own
# programs run in the architecture asked for.
if [ -f "$1" ]; then
  arch=""
  pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  machine=$( [ -n "$pe" ] && od -An -tx2 -j$((pe + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  case "$machine" in
    8664) arch=x64 ;;
    014c) arch=x86 ;;
  esac
fi
program=$1
shift
if [ ! -f "$program" ] && [[ "$program" != *[\\/:]* ]]; then
  # One of the prefix's own programs.
  [[ "$program" == *.exe ]] || program=$program.exe
  if [ "$arch" = x64 ]; then program="C:\\windows\\system32\\$program"; else program="C:\\windows\\syswow64\\$program"; fi
fi
if [ "$arch" = x64 ]; then exec "$wine64" "$program" "$@"; fi
exec wine "$program" "$@"
