#!/usr/bin/env bash
# Builds the object benchmark for Windows x86 and x64 and runs it under Wine:
# one 44100 -> 48000 stream through the resampler's _DoBlock, DoBlock and
# IDispatch::Invoke against the bare engine, as ratios to the engine.
#
#   scripts/bench-objects.sh [REPETITIONS] [SECONDS]
#
# VQ_BUILD_ROOT=DIR puts the two build trees in DIR/win32 and DIR/win64 instead
# of the presets' build/win32 and build/win64; VQ_BENCH_CPU picks the core the
# runs are pinned to (default 0).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-common.sh

bash scripts/bootstrap.sh
root=${VQ_BUILD_ROOT:-$VQ_ROOT/build}
for arch in win32 win64; do
  case $arch in
    win32) toolchain=cmake/mingw-i686.cmake ;;
    win64) toolchain=cmake/mingw-x86_64.cmake ;;
  esac
  tree="$root/$arch"
  if [ ! -f "$tree/CMakeCache.txt" ]; then
    vq_quiet cmake -S "$VQ_ROOT" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$VQ_ROOT/$toolchain"
  fi
  vq_quiet cmake --build "$tree" --target vq_bench_objects -j8
  echo "== $arch"
  taskset -c "${VQ_BENCH_CPU:-0}" "$VQ_ROOT/cmake/wine-run.sh" \
    "$tree/bench/objects/vq_bench_objects.exe" "$@"
done
