# Shared by the scripts that build one target and run it (demo, bench, compare,
# report, callgrind). VQ_BUILD_DIR chooses the build tree; without it the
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

# Builds TARGET and sets VQ_TREE to the build tree it is in.
vq_build_target() {
  if [ -n "${VQ_BUILD_DIR:-}" ]; then
    if [ ! -f "$VQ_BUILD_DIR/CMakeCache.txt" ]; then
      vq_quiet cmake -S "$VQ_ROOT" -B "$VQ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
    vq_quiet cmake --build "$VQ_BUILD_DIR" --target "$1"
    VQ_TREE=$VQ_BUILD_DIR
  else
    (cd "$VQ_ROOT" && vq_quiet cmake --preset native && vq_quiet cmake --build --preset native --target "$1") || exit 1
    VQ_TREE="$VQ_ROOT/build/native"
  fi
}

vq_build_compare() {
  # A calling script that has just built it passes the binary on, so that one
  # run measures one build.
  if [ -n "${VQ_COMPARE_BUILT:-}" ] && [ -x "${VQ_COMPARE:-}" ]; then
    return 0
  fi
  vq_build_target vq_compare
  VQ_COMPARE="$VQ_TREE/bench/compare/vq_compare"
}
