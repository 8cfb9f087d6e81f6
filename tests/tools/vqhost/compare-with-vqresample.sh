#!/usr/bin/env bash
# vqhost.exe (through the registered server, under Wine) against the native
# vqresample's streaming path on the same files: the whole files must be
# identical byte for byte (header and samples), and the exit statuses equal.
#   compare-with-vqresample.sh x64|x86 VQHOST.exe NATIVE-BUILD-DIR WORK-DIR
# Exits 77 (skipped) without a native build tree.
set -euo pipefail
clients=$(cd "$(dirname "$0")/../../clients" && pwd)
. "$clients/winpath.sh"
arch=$1 vqhost=$2 native=$3 work=$4

vqresample=$native/tools/vqresample/vqresample
fixture=$native/tests/tools/vq_wav_fixture
if [ -z "$native" ] || [ ! -x "$vqresample" ] || [ ! -x "$fixture" ]; then
  echo "skipped: no native build with vqresample and vq_wav_fixture (configure with -DVQ_NATIVE_BUILD_DIR=...)"
  exit 77
fi
# vqhost keeps the timing of vqresample's streaming path.
stream=(--stream)

host() { "$clients/wine-arch.sh" "$arch" "$vqhost" "$@"; }

rm -rf "$work"
mkdir -p "$work"
failures=0
# One conversion by both tools: identical files, and identical warnings.
compare() {  # INPUT RATE LABEL
  local input=$1 rate=$2 label=$3
  local native_out=$work/native-$label-$rate.wav host_out=$work/host-$label-$rate.wav
  "$vqresample" "$input" "$native_out" --rate "$rate" --quiet "${stream[@]}" 2>"$work/native.err" || {
    cat "$work/native.err"; echo "vqresample failed on $input at $rate Hz"; failures=$((failures + 1)); return; }
  host "$(vq_winpath "$input")" "$(vq_winpath "$host_out")" --rate "$rate" --quiet 2>"$work/host.err" | tr -d '\r' || {
    cat "$work/host.err"; echo "vqhost failed on $input at $rate Hz"; failures=$((failures + 1)); return; }
  # Non-finite input and clipped output samples are reported alike (the
  # file names aside).
  if ! diff <(sed "s/^vqresample: //; s/'[^']*'/FILE/g" "$work/native.err") \
            <(tr -d '\r' <"$work/host.err" | sed "s/^vqhost: //; s/'[^']*'/FILE/g") >/dev/null; then
    echo "warnings differ for $label, $rate Hz:"; cat "$work/native.err" "$work/host.err"
    failures=$((failures + 1))
  fi
  printf '%-14s 44100 -> %6d Hz: ' "$label" "$rate"
  "$fixture" compare "$native_out" "$host_out" || failures=$((failures + 1))
  if ! cmp -s "$native_out" "$host_out"; then
    echo "  the files differ: $(cmp "$native_out" "$host_out" 2>&1 | head -n 1)"
    failures=$((failures + 1))
  fi
}

# Float and 16-bit PCM, mono and stereo, at five rates (one the input's own);
# 24-bit PCM with three channels at one.
for kind in float pcm16 pcm24; do
  for channels in 1 2 3; do
    [ $kind = pcm24 ] && [ $channels != 3 ] && continue
    [ $kind != pcm24 ] && [ $channels = 3 ] && continue
    rates=(48000 22050 96000 11025 44100)
    [ $kind = pcm24 ] && rates=(48000)
    input=$work/in-$kind-$channels.wav
    "$fixture" make "$input" "$kind" "$channels" 30011
    for rate in "${rates[@]}"; do compare "$input" "$rate" "$kind-${channels}ch"; done
  done
done
# The other formats both tools write, made from those by vqresample at the
# input's own rate: 8- and 32-bit PCM, 64-bit float, the extensible header
# for PCM and float, and the channel masks of 5.1 and of an odd count.
"$fixture" make "$work/in-float-6.wav" float 6 30011
"$fixture" make "$work/in-float-5.wav" float 5 30011
derived=(
  "pcmu8 1ch|$work/in-pcm16-1.wav|-f wav -s pcmu8"
  "pcm32 2ch|$work/in-pcm16-2.wav|-f wav -s pcm32"
  "double 2ch|$work/in-float-2.wav|-f wav -s double"
  "wavex-pcm16 2ch|$work/in-pcm16-2.wav|-f wavex -s pcm16"
  "wavex-pcm24 3ch|$work/in-pcm24-3.wav|-f wavex -s pcm24"
  "wavex-float 1ch|$work/in-float-1.wav|-f wavex -s float"
  "float 6ch|$work/in-float-6.wav|-f wav -s float"
  "float 5ch|$work/in-float-5.wav|-f wav -s float"
)
for entry in "${derived[@]}"; do
  IFS='|' read -r label source options <<<"$entry"
  label=${label// /-}
  input=$work/in-$label.wav
  # shellcheck disable=SC2086
  "$vqresample" "$source" "$input" --rate 44100 --quiet $options 2>/dev/null
  compare "$input" 48000 "$label"
done

# Exit statuses of failures, beside the successes above.
status() { set +e; "$@" >/dev/null 2>&1; echo $?; set -e; }
input=$work/in-pcm16-1.wav
check_status() {
  local what=$1 a=$2 b=$3
  if [ "$a" != "$b" ]; then echo "exit status differs ($what): vqresample $a, vqhost $b"; failures=$((failures + 1));
  else echo "exit status $a for both: $what"; fi
}
check_status "rate not a number" "$(status "$vqresample" "$input" "$work/x.wav" --rate 4x4 "${stream[@]}")" \
  "$(status host "$(vq_winpath "$input")" "$(vq_winpath "$work/y.wav")" --rate 4x4)"
check_status "ratio above 1024" "$(status "$vqresample" "$input" "$work/x.wav" --rate 40 "${stream[@]}")" \
  "$(status host "$(vq_winpath "$input")" "$(vq_winpath "$work/y.wav")" --rate 40)"
check_status "missing input" "$(status "$vqresample" "$work/none.wav" "$work/x.wav" --rate 48000 "${stream[@]}")" \
  "$(status host "$(vq_winpath "$work/none.wav")" "$(vq_winpath "$work/y.wav")" --rate 48000)"
check_status "missing rate" "$(status "$vqresample" "$input" "$work/x.wav" "${stream[@]}")" \
  "$(status host "$(vq_winpath "$input")" "$(vq_winpath "$work/y.wav")")"
for f in "$work/x.wav" "$work/y.wav"; do
  [ ! -e "$f" ] || { echo "a failed conversion left $f"; failures=$((failures + 1)); }
done

# One version number for both tools.
native_version=$("$vqresample" --version)
host_version=$(host --version | tr -d '\r')
if [ "${native_version#vqresample }" != "${host_version#vqhost }" ]; then
  echo "versions differ: '$native_version', '$host_version'"; failures=$((failures + 1))
else
  echo "version ${host_version#vqhost } for both"
fi

[ $failures -eq 0 ] || { echo "$failures comparison(s) failed"; exit 1; }
echo "vqhost ($arch) matches vqresample's streaming path"
