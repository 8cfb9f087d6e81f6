#!/usr/bin/env bash
# Writes the ABI baseline of libdozororaviv from a built library:
#   capi/abi/update-baseline.sh [BUILD_DIR]   (default build/native)
# Run it when the interface changes on purpose, and commit the new baseline;
# a change that breaks existing programs also needs a new soname.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/native}"
lib=$(ls "$build"/capi/libdozororaviv.so.*.*.* | head -n 1)
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-architecture \
  --headers-dir capi/include --drop-private-types --exported-interfaces-only \
  --out-file capi/abi/libdozororaviv.abi "$lib"
echo "baseline written from $lib: capi/abi/libdozororaviv.abi"
