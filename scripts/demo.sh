#!/usr/bin/env bash
# First run: installs what is missing (Debian 12, as root), builds vqresample
# with the native preset and runs its demo, which converts a built-in tone and
# sweep from 44.1 kHz to 48 kHz and writes the input, the result and a quality
# summary into a folder.
#
#   scripts/demo.sh [FOLDER]     (default: build/demo)
#
# VQ_BUILD_DIR=DIR builds in DIR instead of the preset's build/native.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

if [ -n "${VQ_BUILD_DIR:-}" ]; then
  build_dir=$VQ_BUILD_DIR
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" --target vqresample
else
  build_dir=build/native
  cmake --preset native >/dev/null
  cmake --build --preset native --target vqresample
fi

folder=${1:-build/demo}
"$build_dir/tools/vqresample/vqresample" --demo "$folder"
echo "demo result: $(cd "$folder" && pwd)"
