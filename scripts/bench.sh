#!/usr/bin/env bash
# Builds and runs the microbenchmarks: the measured single-core peak, the FIR
# library's kernels, every filter stage and chain, and the whole engine.
#
#   scripts/bench.sh [REGEX]     e.g. scripts/bench.sh 'Peak|Stage/'  (default: all but the per-call sweep)
#
# VQ_BUILD_DIR=DIR builds in DIR instead of the preset's build/native.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
if [ -n "${VQ_BUILD_DIR:-}" ]; then
  build_dir=$VQ_BUILD_DIR
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" --target vq_bench
else
  build_dir=build/native
  cmake --preset native >/dev/null
  cmake --build --preset native --target vq_bench
fi

filter=${1:-'Peak|Nsp/|Stage/|Engine/'}
# Medians of a few repetitions on one core: the figures vary with other load.
exec taskset -c "${VQ_BENCH_CPU:-0}" "$build_dir/bench/vq_bench" --benchmark_filter="$filter" \
  --benchmark_min_time=0.05 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
