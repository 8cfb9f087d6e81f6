#!/usr/bin/env bash
# The hardening part of the test run: every test under AddressSanitizer and
# UndefinedBehaviorSanitizer (native-asan), the threaded engine run under
# ThreadSanitizer (native-tsan), and a short pass of every fuzz target
# (VQ_FUZZ_SECONDS each, default 20) so that regressions surface.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
failed=()

echo "== configure and build: native-asan (at ${SECONDS} s)"
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan -j "$jobs"
echo "== test: native-asan (at ${SECONDS} s)"
ctest --preset native-asan -j "$jobs" || failed+=(native-asan)

echo "== configure and build: native-tsan (threaded engine run) (at ${SECONDS} s)"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan -j "$jobs" --target vq_engine_threads_tests
echo "== test: native-tsan (at ${SECONDS} s)"
ctest --preset native-tsan || failed+=(native-tsan)

echo "== fuzz: every target for ${VQ_FUZZ_SECONDS:-20} s (at ${SECONDS} s)"
VQ_FUZZ_JOBS=$jobs VQ_BUILD_JOBS=$jobs bash scripts/fuzz.sh all "${VQ_FUZZ_SECONDS:-20}" || failed+=(fuzz)

if [ ${#failed[@]} -ne 0 ]; then
  echo "hardening failed in: ${failed[*]}" >&2
  exit 1
fi
echo "hardening passed: native-asan, native-tsan, fuzz"
