#!/usr/bin/env bash
# The main job as Windows users run it, under Wine: builds doZororaviv.dll and
# vqhost.exe for x86 and x64, registers each DLL with its own regsvr32 in a
# private Wine prefix, converts the demo input (44.1 kHz to 48 kHz) through
# vqhost.exe and through a JScript client, and says whether each result is
# identical to the native one: vqhost's file to vqresample's streaming path,
# the script's stream to the native engine's stream in the same blocks.
#
#   scripts/demo-windows.sh [FOLDER]     (default: build/demo-windows)
#
# Exits 0 when every result is identical, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/build-common.sh

bash scripts/bootstrap.sh
folder=${1:-build/demo-windows}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
rate=48000
block=4096

echo "building vqresample (native), doZororaviv.dll and vqhost.exe (x86, x64) ..."
vq_quiet cmake --preset native
vq_quiet cmake --build --preset native --target vqresample vq_wav_fixture
for p in win32 win64; do
  vq_quiet cmake --preset "$p"
  vq_quiet cmake --build --preset "$p" --target doZororaviv vqhost vq_script_reader
done
native=$root/build/native
vqresample=$native/tools/vqresample/vqresample
fixture=$native/tests/tools/vq_wav_fixture

# The demo input and the native results.
"$vqresample" --demo "$folder/native" >/dev/null
input=$folder/native/input-44100.wav
stream=(--stream)
"$vqresample" "$input" "$folder/native/stream-$rate.wav" --rate $rate --quiet "${stream[@]}"
"$fixture" bits "$input" >"$folder/native/input-44100.bits"
"$fixture" stream "$input" $rate $block >"$folder/native/engine-stream-$rate.bits"

export VQ_WINEPREFIX=$root/build/demo-wineprefix VQ_WINE_RUN=$root/cmake/wine-run.sh
. tests/clients/winpath.sh
arch_tool=tests/clients/wine-arch.sh
progids=(DOZororaviv.VQAbitraryResampler DOZororaviv.VQInterpolate DOZororaviv.UpSampler DOZororaviv.ArrayReader)
verdicts=()
ok=1
for p in win32 win64; do
  arch=$([ $p = win64 ] && echo x64 || echo x86)
  tree=$root/build/$p
  dll=$tree/server/doZororaviv.dll
  tests/clients/register.sh $arch register "$dll" "$tree/scriptreader/doZororavivReader.dll" -- "${progids[@]}" >/dev/null
  echo "registered $dll ($arch regsvr32, prefix $VQ_WINEPREFIX)"

  host_out=$folder/vqhost-$arch-$rate.wav
  "$arch_tool" $arch "$tree/tools/vqhost/vqhost.exe" "$(vq_winpath "$input")" "$(vq_winpath "$host_out")" --rate $rate | tr -d '\r'
  if "$fixture" compare "$folder/native/stream-$rate.wav" "$host_out" >/dev/null; then
    verdicts+=("vqhost.exe ($arch):        identical to vqresample's streaming path")
  else
    verdicts+=("vqhost.exe ($arch):        DIFFERENT from vqresample's streaming path"); ok=0
  fi

  script_out=$folder/jscript-$arch-$rate.bits
  "$arch_tool" $arch cscript //nologo "$(vq_winpath tests/clients/DemoClient.js)" \
    "$(vq_winpath "$folder/native/input-44100.bits")" 44100 $rate $block "$(vq_winpath "$script_out")" |
    tr -d '\r' | sed "s/^/JScript ($arch): /"
  if [ -f "$script_out" ] && tr -d '\r' <"$script_out" | cmp -s - "$folder/native/engine-stream-$rate.bits"; then
    verdicts+=("JScript DoBlock ($arch):   identical to the native engine's stream")
  else
    verdicts+=("JScript DoBlock ($arch):   DIFFERENT from the native engine's stream"); ok=0
  fi
done

echo
cat "$folder/native/summary.txt"
printf '%s\n' "${verdicts[@]}"
echo "results in $folder/ (the DLLs stay registered in $VQ_WINEPREFIX)"
[ $ok = 1 ]
