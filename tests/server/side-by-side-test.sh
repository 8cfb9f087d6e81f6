#!/usr/bin/env bash
# Both architectures' doZororaviv.dll and doZororavivReader.dll registered
# side by side in one prefix, as on 64-bit Windows, and removed in each order:
# each removal must leave the other architecture's registration working (its
# own architecture's native client, vqhost.exe, creates the resampler by
# ProgID, and its script host converts a block and reads the result through
# the script reader)
# and the registry exactly as that architecture's registration alone leaves
# it; the last removal must leave the registry as it was before. Then the
# same for the per-user form, one architecture at a time. Registry states are
# compared as exports of both views' machine-wide classes and of the user's
# classes.
#   side-by-side-test.sh X64-BUILD-TREE X86-BUILD-TREE WORK-DIR
# Exits 77 (skipped) when a tree lacks the DLL or vqhost.exe.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
clients=$(cd "$here/../clients" && pwd)
. "$clients/winpath.sh"
. "$clients/registry-state.sh"
x64_tree=$1 x86_tree=$2 work=$3

declare -A dll reader host
dll[x64]=$x64_tree/server/doZororaviv.dll
dll[x86]=$x86_tree/server/doZororaviv.dll
reader[x64]=$x64_tree/scriptreader/doZororavivReader.dll
reader[x86]=$x86_tree/scriptreader/doZororavivReader.dll
host[x64]=$x64_tree/tools/vqhost/vqhost.exe
host[x86]=$x86_tree/tools/vqhost/vqhost.exe
for arch in x64 x86; do
  for f in "${dll[$arch]}" "${reader[$arch]}" "${host[$arch]}"; do
    [ -f "$f" ] || { echo "skipped: no $f (build both Windows presets)"; exit 77; }
  done
done

rm -rf "$work"
mkdir -p "$work"
run() { "$clients/wine-arch.sh" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

regsvr32() {  # ARCH ARGS...: the server and the reader
  local arch=$1 f
  shift
  for f in "${dll[$arch]}" "${reader[$arch]}"; do
    run "$arch" regsvr32 /s "$@" "$(vq_winpath "$f")" || fail "regsvr32 $* ${f##*/} ($arch) exited with $?"
  done
}

export_state() {  # NAME
  vq_registry_state "$work/$1.state" "$work" || fail "reg export"
}
expect_state() {  # NAME WHAT
  export_state now
  if ! cmp -s "$work/$1.state" "$work/now.state"; then
    diff "$work/$1.state" "$work/now.state" | head -n 40 >&2
    fail "$2: the registry differs from the state '$1'"
  fi
}

# A 16-bit mono WAVE file of 100 zero frames.
{ printf 'RIFF\xe4\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\xc8\x00\x00\x00'
  head -c 200 /dev/zero; } >"$work/in.wav"

# ARCH created: vqhost and the script host of ARCH create the resampler by
# ProgID. ARCH refused: vqhost, which asks for an in-process server, is
# refused. (Wine's script host would not be: where only the other
# architecture's DLL is registered, Wine's COM serves the class from that
# architecture's dllhost.exe surrogate, though the AppID names none; Windows
# refuses, as it uses a surrogate only when the AppID has DllSurrogate.)
expect_clients() {
  local arch=$1 want=$2 status line
  rm -f "$work/out.wav"
  set +e
  run "$arch" "${host[$arch]}" "$(vq_winpath "$work/in.wav")" "$(vq_winpath "$work/out.wav")" --rate 48000 --quiet \
    >"$work/host.log" 2>&1
  status=$?
  set -e
  if [ "$want" = created ]; then
    [ $status = 0 ] && [ -s "$work/out.wav" ] || { cat "$work/host.log" >&2; fail "vqhost ($arch) could not convert"; }
    run "$arch" cscript //nologo "$(vq_winpath "$here/CreateByProgId.js")" >"$work/script.log" 2>&1 || true
    line=$(tr -d '\r' <"$work/script.log" | grep -v '^[[:space:]]*$' | tail -n 1)
    [[ "$line" == "CREATED "* ]] || fail "the $arch script host could not create the resampler: $line"
  else
    [ $status = 1 ] && grep -q registered "$work/host.log" || { cat "$work/host.log" >&2; fail "vqhost ($arch) without a registration: exit $status"; }
  fi
  echo "  $arch clients: $want"
}

# Nothing of ours registered to begin with; removal of nothing succeeds. The
# script hosts register their own type library when they first run: they
# run once before the registry's first state is taken.
for arch in x64 x86; do
  regsvr32 "$arch" /u
  regsvr32 "$arch" /u /n /i:user
  run "$arch" cscript //nologo "$(vq_winpath "$here/CreateByProgId.js")" >"$work/script.log" 2>&1 || true
done
export_state clean
for arch in x64 x86; do regsvr32 "$arch" /u; done
expect_state clean "removal with nothing registered"
echo "removal with nothing registered: succeeds, registry unchanged"

for arch in x64 x86; do
  regsvr32 "$arch"
  export_state "$arch-alone"
  regsvr32 "$arch" /u
  expect_state clean "removal of $arch registered alone"
done

for first in x64 x86; do
  [ $first = x64 ] && second=x86 || second=x64
  echo "$first registered, then $second; $first removed first:"
  regsvr32 $first
  regsvr32 $second
  expect_clients x64 created
  expect_clients x86 created
  regsvr32 $first /u
  expect_state "$second-alone" "$second after $first's removal"
  expect_clients $second created
  expect_clients $first refused
  regsvr32 $second /u
  expect_state clean "both removed"
  expect_clients $second refused
done

# Per user, one architecture at a time: Wine keeps a single view of the
# user's classes (64-bit Windows splits their CLSID and Interface keys, as it
# does machine-wide), so there both architectures cannot be registered for
# the same user at once. Clients cannot be asked either: Wine's HKCR does not
# show the user's classes.
for arch in x64 x86; do
  regsvr32 "$arch" /n /i:user
  export_state now
  cmp -s "$work/clean.state" "$work/now.state" && fail "per-user registration ($arch) wrote nothing"
  regsvr32 "$arch" /u /n /i:user
  expect_state clean "per-user removal ($arch)"
  regsvr32 "$arch" /u /n /i:user
  expect_state clean "second per-user removal ($arch)"
done
echo "per-user registration and removal, twice: registry as before (x64, x86)"
echo "side by side: each removal order leaves the other architecture working"
