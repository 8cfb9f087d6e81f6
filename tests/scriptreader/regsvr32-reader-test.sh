#!/usr/bin/env bash
# regsvr32 of this architecture on doZororavivReader.dll in the build's Wine
# prefix: removal with nothing registered succeeds; registration makes the
# reader reachable by ProgID from this architecture's script host; removal,
# machine-wide and per-user, each twice, leaves the registry (both views'
# machine-wide and user classes, exported) as it was.
#   regsvr32-reader-test.sh x64|x86 DLL WORK-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
clients=$(cd "$here/../clients" && pwd)
. "$clients/winpath.sh"
. "$clients/registry-state.sh"
arch=$1 dll=$2 work=$3
run() { "$clients/wine-arch.sh" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
windll=$(vq_winpath "$dll")

state() {  # FILE
  vq_registry_state "$1" "$work" || fail "reg export"
}
script() {
  run "$arch" cscript //nologo "$(vq_winpath "$here/ReadByProgId.js")" >"$work/script.log" 2>&1 || true
  tr -d '\r' <"$work/script.log" | grep -v '^[[:space:]]*$' | tail -n 1
}

run "$arch" regsvr32 /s /u "$windll" || fail "removal with nothing registered exited with $?"
run "$arch" regsvr32 /s /u /n /i:user "$windll" || fail "per-user removal with nothing registered exited with $?"
script >/dev/null  # the script host registers its own library when it first runs
state "$work/before"

run "$arch" regsvr32 /s "$windll" || fail "regsvr32 exited with $?"
line=$(script)
[ "$line" = "READER 5" ] || fail "the $arch script host cannot use the reader: $line"
for pass in 1 2; do
  run "$arch" regsvr32 /s /u "$windll" || fail "regsvr32 /u (pass $pass) exited with $?"
  state "$work/after"
  cmp -s "$work/before" "$work/after" || { diff "$work/before" "$work/after" | head -n 20; fail "registry differs after removal"; }
done
[[ "$(script)" == "NO READER "* ]] || fail "the reader is still reachable after removal"

run "$arch" regsvr32 /s /n /i:user "$windll" || fail "regsvr32 /n /i:user exited with $?"
state "$work/user"
cmp -s "$work/before" "$work/user" && fail "per-user registration wrote nothing"
for pass in 1 2; do
  run "$arch" regsvr32 /s /u /n /i:user "$windll" || fail "regsvr32 /u /n /i:user (pass $pass) exited with $?"
  state "$work/after"
  cmp -s "$work/before" "$work/after" || { diff "$work/before" "$work/after" | head -n 20; fail "registry differs after per-user removal"; }
done
echo "doZororavivReader.dll ($arch): registered and reachable by ProgID; removed (twice, also per user) to the registry as before"
