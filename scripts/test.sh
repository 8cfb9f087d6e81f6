#!/usr/bin/env bash
# Installs what is missing, builds native, win32 and win64, and runs every test:
# natively and, for the two Windows builds, under Wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
jobs=$(nproc)
presets=(native win32 win64)

for p in "${presets[@]}"; do
  echo "== configure and build: $p"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
done

failed=()
for p in "${presets[@]}"; do
  echo "== test: $p"
  ctest --preset "$p" -j "$jobs" || failed+=("$p")
done

# --- hardening: sanitizer builds and a short fuzz pass (its own script) ---
bash scripts/test-hardening.sh || failed+=(hardening)
# --- end of hardening ---

if [ ${#failed[@]} -ne 0 ]; then
  echo "tests failed in: ${failed[*]}" >&2
  exit 1
fi
echo "all tests passed: ${presets[*]}"
