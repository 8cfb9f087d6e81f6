#!/bin/sh
# Instructions per input sample of our engine, counted by callgrind: a run
# converting a fixed signal minus a baseline run doing everything but the
# conversion, divided by the input length. Noise-free, so it tracks small
# changes that timing cannot see.
#
#   scripts/callgrind.sh [PAIR ...]        e.g. scripts/callgrind.sh 44100:48000
#   VQ_BUILD_DIR=DIR      build tree to use (default: the native preset)
#   VQ_CALLGRIND_SECONDS  seconds of input per pair (default 2)
#   VQ_ENGINE_MODE        engine mode (default 3)
set -eu
. "$(dirname "$0")/build-common.sh"

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
vq_build_compare
seconds=${VQ_CALLGRIND_SECONDS:-2}
mode=${VQ_ENGINE_MODE:-3}
[ $# -gt 0 ] || set -- 44100:48000 48000:44100 96000:44100 48000:8000 8000:48000

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Total instructions of one run of vq_compare with the given arguments.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$VQ_COMPARE" "$@" >"$work/stdout" 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; exit 1; }
  sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$work/cg.out" | head -n 1
}

echo "Instructions per input sample of our engine (callgrind, mode $mode, $seconds s of input per pair)"
printf '%-14s %14s %14s %10s\n' pair conversion baseline per_sample
for pair in "$@"; do
  full=$(count --only-ours --mode "$mode" --seconds "$seconds" --pair "$pair")
  inputs=$(sed -n 's/^total_input_samples=\([0-9]*\).*/\1/p' "$work/stdout")
  base=$(count --only-ours --baseline --mode "$mode" --seconds "$seconds" --pair "$pair")
  awk -v p="$pair" -v f="$full" -v b="$base" -v n="$inputs" \
    'BEGIN { printf "%-14s %14d %14d %10.1f\n", p, f, b, (f - b) / n }'
done
