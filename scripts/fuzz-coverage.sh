#!/usr/bin/env bash
# Line and region coverage that the fuzz targets' corpora reach: builds the
# targets once more with clang's source-based coverage (build/fuzz-coverage),
# replays each target's seeds and grown corpus (VQ_FUZZ_CORPUS_ROOT/TARGET,
# default build/fuzz/corpus) and prints llvm-cov's summary of the files it
# exercises.
#
#   scripts/fuzz-coverage.sh [TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
bash scripts/bootstrap.sh
tree=build/fuzz-coverage
cmake --preset fuzz -B "$tree" -DCMAKE_C_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
cmake --build "$tree" -j "${VQ_BUILD_JOBS:-$(nproc)}" >/dev/null

profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
cov=$(command -v llvm-cov || command -v llvm-cov-14)
for exe in "$tree"/fuzz/fuzz_*; do
  name=${exe##*/fuzz_}
  [ "$target" = all ] || [ "$target" = "$name" ] || continue
  rm -f "$tree/$name".profraw*
  inputs=("fuzz/corpus/$name")
  grown=${VQ_FUZZ_CORPUS_ROOT:-build/fuzz/corpus}/$name
  [ -d "$grown" ] && inputs+=("$grown")
  LLVM_PROFILE_FILE="$tree/$name.profraw" LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp \
    "$exe" -runs=0 -rss_limit_mb=2048 "${inputs[@]}" >"$tree/$name.replay.log" 2>&1 || true
  "$profdata" merge -sparse "$tree/$name.profraw" -o "$tree/$name.profdata"
  echo "== $name"
  "$cov" report "$exe" -instr-profile="$tree/$name.profdata" \
    -ignore-filename-regex='(^/usr/|Fuzzer\.cpp|FuzzSupport\.h|/tests/)' |
    awk '/\.cpp|^TOTAL/ && $2 > 0 { printf "  %-44s regions %8s  lines %8s\n", $1, $4, $10 }'
done
