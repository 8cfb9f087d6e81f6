# Shared by compare.sh, report.sh and callgrind.sh: builds vq_compare and sets
# VQ_COMPARE to its path. VQ_BUILD_DIR chooses the build tree; without it the
# "native" preset (build/native) is used. Build output is shown only on failure.
VQ_ROOT=$(cd "$(dirname "$0")/.." && pwd)

vq_quiet() {
  vq_log=$(mktemp)
  if "$@" >"$vq_log" 2>&1; then
    rm -f "$vq_log"
  else
    cat "$vq_log" >&2
    rm -f "$vq_log"
    echo "failed: $*" >&2
    exit 1
  fi
}

vq_build_compare() {
  # A calling script that has just built it passes the binary on, so that one
  # run measures one build.
  if [ -n "${VQ_COMPARE_BUILT:-}" ] && [ -x "${VQ_COMPARE:-}" ]; then
    return 0
  fi
  if [ -n "${VQ_BUILD_DIR:-}" ]; then
    if [ ! -f "$VQ_BUILD_DIR/CMakeCache.txt" ]; then
      vq_quiet cmake -S "$VQ_ROOT" -B "$VQ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
    vq_quiet cmake --build "$VQ_BUILD_DIR" --target vq_compare
    VQ_COMPARE="$VQ_BUILD_DIR/bench/compare/vq_compare"
  else
    cd "$VQ_ROOT"
    vq_quiet cmake --preset native
    vq_quiet cmake --build --preset native --target vq_compare
    cd - >/dev/null
    VQ_COMPARE="$VQ_ROOT/build/native/bench/compare/vq_compare"
  fi
}
