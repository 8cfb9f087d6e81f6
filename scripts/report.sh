#!/bin/sh
# Quality report: our engine beside the peer libraries, as PNG images
# (sweep spectrograms, frequency response, impulse response, tone spectrum).
#
#   scripts/report.sh [OUT_DIR]        default: build/report
#   VQ_REPORT_PAIR=IN:OUT   rate pair (default 96000:44100)
#   VQ_BUILD_DIR=DIR        build tree to use (default: the native preset)
#   VQ_ENGINE_MODE=M        our engine's mode (default 3)
set -eu
. "$(dirname "$0")/build-common.sh"

command -v gnuplot >/dev/null || { echo "gnuplot is not installed" >&2; exit 1; }
out=${1:-$VQ_ROOT/build/report}
pair=${VQ_REPORT_PAIR:-96000:44100}
vq_build_compare
mkdir -p "$out/data"
"$VQ_COMPARE" --report "$out/data" --report-pair "$pair" --mode "${VQ_ENGINE_MODE:-3}"
gnuplot -e "data='$out/data'; out='$out'" "$VQ_ROOT/bench/report/report.gp"
echo "report written to $out: sweep.png sweep_ours.png response.png impulse.png tone.png"
