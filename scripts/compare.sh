#!/bin/sh
# Our engine beside libsoxr, libsamplerate, speexdsp, zita-resampler and
# libswresample: speed as ratios measured in one run, quality figures, our
# multiply-adds against the machine's peak, then instruction counts from
# callgrind.
#
#   scripts/compare.sh [vq_compare options]   e.g. --seconds 20 --reps 11
#     --paths sse2,avx2,avx512   adds a row of ours per instruction-set path (kernel
#                                and FIR library forced), measured in the same run
#   VQ_COMPARE_PATHS=LIST        the same as --paths LIST
#   VQ_BUILD_DIR=DIR   build tree to use (default: the native preset)
#   VQ_NO_CALLGRIND=1  skip the callgrind figures
#   VQ_BENCH_CPU=N     the core the comparison is pinned to (default 0)
set -eu
. "$(dirname "$0")/build-common.sh"

vq_build_compare
if [ -n "${VQ_COMPARE_PATHS:-}" ]; then
  set -- --paths "$VQ_COMPARE_PATHS" "$@"
fi
# One core for every converter, so that the ratios compare like with like.
if command -v taskset >/dev/null; then
  taskset -c "${VQ_BENCH_CPU:-0}" "$VQ_COMPARE" "$@"
else
  "$VQ_COMPARE" "$@"
fi
if [ -z "${VQ_NO_CALLGRIND:-}" ] && command -v valgrind >/dev/null; then
  echo
  VQ_COMPARE_BUILT=1 VQ_COMPARE="$VQ_COMPARE" "$(dirname "$0")/callgrind.sh"
fi
