# Shared by compare.sh, report.sh and callgrind.sh: builds vq_compare and sets
# VQ_COMPARE to its path. VQ_BUILD_DIR chooses the build tree; without it the
# "native" preset (build/native) is used.
VQ_ROOT=$(cd "$(dirname "$0")/.." && pwd)

vq_build_compare() {
  if [ -n "${VQ_BUILD_DIR:-}" ]; then
    if [ ! -f "$VQ_BUILD_DIR/CMakeCache.txt" ]; then
      cmake -S "$VQ_ROOT" -B "$VQ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$VQ_BUILD_DIR" --target vq_compare >/dev/null
    VQ_COMPARE="$VQ_BUILD_DIR/bench/compare/vq_compare"
  else
    (cd "$VQ_ROOT" && cmake --preset native >/dev/null && cmake --build --preset native --target vq_compare >/dev/null)
    VQ_COMPARE="$VQ_ROOT/build/native/bench/compare/vq_compare"
  fi
}
