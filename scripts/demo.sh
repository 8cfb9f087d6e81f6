#!/usr/bin/env bash
# First run: installs what is missing (Debian 12, as root), builds vqresample
# with the native preset and runs its demo, which converts a built-in tone and
# sweep from 44.1 kHz to 48 kHz and writes the input, the result, a quality
# summary and two PNG plots (the converted sweep's spectrogram and the
# frequency response, drawn by gnuplot) into a folder. Then it runs the same
# job as Windows users do, under Wine (scripts/demo-windows.sh): the DLLs
# registered with regsvr32, the demo input converted through vqhost.exe and a
# script client, each compared with the native result.
#
#   scripts/demo.sh [FOLDER]     (default: build/demo)
#
# VQ_BUILD_DIR=DIR builds in DIR instead of the preset's build/native.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-common.sh

bash scripts/bootstrap.sh
echo "building vqresample ..."
vq_build_target vqresample

folder=${1:-build/demo}
# The tool creates the folder itself but never its parents.
[ $# -ge 1 ] || mkdir -p build
"$VQ_TREE/tools/vqresample/vqresample" --demo "$folder"
echo "demo result: $(cd "$folder" && pwd)"

echo "the same job through the COM server under Wine ..."
bash scripts/demo-windows.sh "$folder/windows"
