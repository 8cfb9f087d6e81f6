#!/usr/bin/env bash
# The Python part of the test run: installs the module with pip into a
# virtual environment made from Debian's python3 (with its packages: numpy,
# pybind11, pytest, soundfile, distributed), then runs tests/python against
# the native build's vqresample and C library. Run after the native workflow.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
python=/usr/bin/python3  # Debian's, whatever else is on PATH
native="$root/build/native"
venv="$root/build/python-venv"

for f in "$native/tools/vqresample/vqresample" "$native/capi/libdozororaviv.so.0"; do
  [ -e "$f" ] || { echo "test-python: $f is missing: build the native preset first" >&2; exit 1; }
done

echo "== python: virtual environment and pip install (at ${SECONDS} s)"
[ -x "$venv/bin/python" ] || "$python" -m venv --system-site-packages "$venv"
VQ_PYTHON_BUILD_DIR="$root/build/python-module" \
  timeout 900 "$venv/bin/pip" install --no-build-isolation --no-deps --force-reinstall \
  --no-index --quiet "$root/python"

echo "== python: pytest (at ${SECONDS} s)"
cd "$root/tests/python"
VQRESAMPLE="$native/tools/vqresample/vqresample" DZR_CAPI_LIB="$native/capi/libdozororaviv.so.0" \
  timeout 900 "$venv/bin/python" -m pytest -p no:cacheprovider -q -rs
