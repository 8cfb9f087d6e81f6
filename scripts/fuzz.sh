#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs them on their
# seed corpora, for SECONDS each (default 60); all targets when none is named.
#
#   scripts/fuzz.sh [TARGET] [SECONDS]      e.g. scripts/fuzz.sh engine 600
#
# Targets run side by side, VQ_FUZZ_JOBS at a time (default 2). The growing
# corpus stays in build/fuzz/corpus/TARGET, inputs that fail go to
# build/fuzz/artifacts/TARGET and the log to build/fuzz/logs/TARGET.log.
# VQ_FUZZ_KEEP_GOING=1 keeps a target running after a failure (libFuzzer's fork
# mode) to collect every finding of a long run. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-60}
jobs=${VQ_FUZZ_JOBS:-2}

bash scripts/bootstrap.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${VQ_BUILD_JOBS:-$(nproc)}" >/dev/null

tree=build/fuzz
targets=()
for exe in "$tree"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=${exe##*/fuzz_}
  if [ "$target" = all ] || [ "$target" = "$name" ]; then targets+=("$name"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no target named '$target'; built: $(ls "$tree"/fuzz | sed -n 's/^fuzz_//p' | tr '\n' ' ')" >&2
  exit 2
fi

run_one() {
  local name=$1
  local corpus=$tree/corpus/$name artifacts=$tree/artifacts/$name log=$tree/logs/$name.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  local extra=()
  if [ "${VQ_FUZZ_KEEP_GOING:-0}" = 1 ]; then
    extra=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  fi
  # New heap blocks come filled with NaN bits: a read of a sample never
  # written shows up in the targets' checks of clean output.
  ASAN_OPTIONS=malloc_fill_byte=255:max_malloc_fill_size=268435456 \
  LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
    "$tree/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${extra[@]}" "$corpus" "fuzz/corpus/$name" \
    >"$log" 2>&1
}

# Artifacts of this run are the ones newer than this stamp.
mkdir -p "$tree"
stamp=$tree/fuzz-run.stamp
touch "$stamp"

failed=()
pids=()
names=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed+=("${names[$i]}"); fi
done

for name in "${targets[@]}"; do
  log=$tree/logs/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$tree/artifacts/$name" -type f -newer "$stamp" | wc -l)
  printf 'fuzz %-10s %8s runs  cov %6s  artifacts %s\n' "$name" "${runs:-?}" "${cov:-?}" "$found"
done
if [ ${#failed[@]} -ne 0 ]; then
  for name in "${failed[@]}"; do
    echo "== fuzz $name failed; last lines of $tree/logs/$name.log:" >&2
    grep -E -m1 -A8 'check failed|ERROR|runtime error' "$tree/logs/$name.log" >&2 || tail -20 "$tree/logs/$name.log" >&2
  done
  exit 1
fi
