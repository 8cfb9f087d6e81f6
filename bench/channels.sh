#!/usr/bin/env bash
# What channels cost in vqresample: makes 10-minute mono, stereo and
# 6-channel float files at 44100 Hz (pink noise, sox) and times their
# conversion to 48000 Hz, exact timing and --stream, pinned to each set of
# cores in turn, the runs of all files and sets alternating. Prints the
# medians of CPU time (user + sys) and wall time, the CPU cost per channel in
# ns per input sample, and the ratio of each file's cost per channel to
# mono's. vqresample takes as many threads as it may use cores: on one core
# it converts on one thread, which shows what sharing the kernel's work
# saves; on several it runs channel groups on threads while reading and
# writing, which shows the wall time.
#
#   bench/channels.sh [RUNS]                  default 5 runs of each file
#
# VQ_BENCH_CPUS: the core sets, separated by spaces (default "0 0-3"); VQ_BENCH_SECONDS: the
# files' length (default 600); VQ_BENCH_OTHER=PATH: another vqresample (a
# build of an earlier commit) timed alternately with this tree's, for a
# before/after comparison. Files go to a RAM-backed folder where there is one
# (the writer's fsync would otherwise time the disk); VQ_BENCH_DIR overrides.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-common.sh

runs=${1:-5}
read -r -a sets <<<"${VQ_BENCH_CPUS:-0 0-3}"
seconds=${VQ_BENCH_SECONDS:-600}
vq_build_target vqresample
tools=("$VQ_TREE/tools/vqresample/vqresample")
names=(this)
if [ -n "${VQ_BENCH_OTHER:-}" ]; then
  tools+=("$VQ_BENCH_OTHER")
  names+=(other)
fi

root=${VQ_BENCH_DIR:-}
if [ -z "$root" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then root=/dev/shm; else root=${TMPDIR:-/tmp}; fi
fi
dir=$(mktemp -d "$root/vq-channels.XXXXXX")
trap 'rm -rf "$dir"' EXIT

channels=(1 2 6)
for c in "${channels[@]}"; do
  sox -n -r 44100 -c "$c" -b 32 -e floating-point "$dir/in$c.wav" synth "$seconds" pinknoise \
    vol 0.5 2>/dev/null
done
samples=$((44100 * seconds))

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); core sets ${sets[*]}; $runs runs; $seconds s files"
results=$dir/results.txt
: >"$results"
TIMEFORMAT='%R %U %S'
for ((r = 0; r < runs; ++r)); do
  for cpus in "${sets[@]}"; do
    for mode in exact stream; do
      flag=()
      [ "$mode" = stream ] && flag=(--stream)
      for c in "${channels[@]}"; do
        for t in "${!tools[@]}"; do
          line=$({ time taskset -c "$cpus" "${tools[$t]}" "$dir/in$c.wav" "$dir/out.wav" -r 48000 \
            -q "${flag[@]}" >/dev/null 2>&1; } 2>&1)
          echo "$cpus ${names[$t]} $mode $c $line" >>"$results"
          rm -f "$dir/out.wav"
        done
      done
    done
  done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-8s %-6s %-6s %8s %9s %9s %16s %14s\n' cores tool mode channels "wall s" "cpu s" \
  "ns/sample/ch" "ratio to mono"
for cpus in "${sets[@]}"; do
  for name in "${names[@]}"; do
    for mode in exact stream; do
      mono=""
      for c in "${channels[@]}"; do
        sel() {
          awk -v s="$cpus" -v n="$name" -v m="$mode" -v c="$c" \
            '$1 == s && $2 == n && $3 == m && $4 == c' "$results"
        }
        wall=$(sel | awk '{ print $5 }' | median)
        cpu=$(sel | awk '{ print $6 + $7 }' | median)
        per=$(awk -v t="$cpu" -v s="$samples" -v c="$c" 'BEGIN { printf "%.2f", t * 1e9 / s / c }')
        [ -z "$mono" ] && mono=$per
        ratio=$(awk -v p="$per" -v m="$mono" 'BEGIN { printf "%.3f", p / m }')
        printf '%-8s %-6s %-6s %8d %9.2f %9.2f %16s %14s\n' "$cpus" "$name" "$mode" "$c" "$wall" \
          "$cpu" "$per" "$ratio"
      done
    done
  done
done
