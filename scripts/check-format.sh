#!/usr/bin/env bash
# Checks every tracked C and C++ source and header against .clang-format with
# clang-format's dry run (nothing is rewritten). Names the files that drift
# and exits non-zero when there is any; CLANG_FORMAT chooses the binary.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "check-format: $format not found (scripts/bootstrap.sh installs clang-format)" >&2
  exit 1
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-format: not a git checkout, so there is no list of tracked files to check" >&2
  exit 1
fi

files=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no tracked C or C++ files found" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 "$format" --dry-run -Werror >/dev/null 2>"$log" || status=$?

# Each drift is reported as FILE:LINE:COLUMN: error: ...
mapfile -t drifted < <(sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: .*/\1/p' "$log" | sort -u)
if [ ${#drifted[@]} -ne 0 ]; then
  echo "check-format: ${#drifted[@]} of ${#files[@]} files differ from .clang-format:" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  echo "check-format: fix them with: $format -i ${drifted[*]}" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "check-format: $format failed (exit $status)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
