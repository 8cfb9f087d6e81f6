#!/bin/sh
# Our engine beside libsoxr, libsamplerate, speexdsp, zita-resampler and
# libswresample: speed as ratios measured in one run, quality figures, our
# multiply-adds against the machine's peak, then instruction counts from
# callgrind.
#
#   scripts/compare.sh [vq_compare options]   e.g. --seconds 20 --reps 11
#   VQ_BUILD_DIR=DIR   build tree to use (default: the native preset)
#   VQ_NO_CALLGRIND=1  skip the callgrind figures
set -eu
. "$(dirname "$0")/build-common.sh"

vq_build_compare
"$VQ_COMPARE" "$@"
if [ -z "${VQ_NO_CALLGRIND:-}" ] && command -v valgrind >/dev/null; then
  echo
  VQ_COMPARE_BUILT=1 VQ_COMPARE="$VQ_COMPARE" "$(dirname "$0")/callgrind.sh"
fi
