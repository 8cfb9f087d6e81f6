#!/usr/bin/env bash
# Builds and runs the microbenchmarks: the measured single-core peak of every
# vector unit and the core clock, the FIR library's kernels, every filter stage
# and chain, the interpolation kernel per path (Kernel/, KernelPlaced/), its
# step and instruction mix (KernelStep/, KernelPort/), and the whole engine.
# Each cycle figure is counted at the clock Peak/clock measures (bench/README.md).
#
#   scripts/bench.sh [REGEX]     e.g. scripts/bench.sh 'Peak|Stage/', 'Peak|Kernel/'  (default: all but the per-call sweep)
#
# VQ_BUILD_DIR=DIR builds in DIR instead of the preset's build/native;
# VQ_BENCH_CPU picks the core the benchmarks are pinned to (default 0).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-common.sh

bash scripts/bootstrap.sh
vq_build_target vq_bench

filter=${1:-'Peak|Nsp/|Stage/|Kernel/|Engine/'}
# Medians of a few repetitions on one core: the figures vary with other load.
exec taskset -c "${VQ_BENCH_CPU:-0}" "$VQ_TREE/bench/vq_bench" --benchmark_filter="$filter" \
  --benchmark_min_time=0.05 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
