#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every tracked C and C++
# file, then configures, builds and tests native, win32 and win64 (the Windows
# tests under Wine), each through its CMake workflow preset, and runs the
# hardening step. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
# native first: the Windows builds compare vqhost with the native vqresample
# (VQ_NATIVE_BUILD_DIR in their presets).
presets=(native win32 win64)

failed=()
# Each step's start, in seconds since the run began, so a slow step shows.
step() { echo "== $* (at ${SECONDS} s)"; }
step format
bash scripts/check-format.sh || failed+=(format)

for p in "${presets[@]}"; do
  step "workflow: $p"
  cmake --workflow --preset "$p" || failed+=("$p")
done

# --- C library and Python module: pip install into a venv, pytest (its own script) ---
# The C library's own tests, ABI check and installed-consumer test run in the
# native workflow's ctest.
if [[ " ${failed[*]} " == *" native "* ]]; then
  failed+=(python)
else
  step python
  bash scripts/test-python.sh || failed+=(python)
fi
# --- end of C library and Python module ---

# --- hardening: sanitizer builds and a short fuzz pass (its own script) ---
step hardening
bash scripts/test-hardening.sh || failed+=(hardening)
# --- end of hardening ---

step end
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed in: ${failed[*]}" >&2
  exit 1
fi
echo "all tests passed: format, ${presets[*]}, python, hardening"
