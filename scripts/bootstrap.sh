#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Idempotent: quiet when everything is present. Must run as root on a fresh machine.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libbenchmark-dev
  libsndfile1-dev libflac-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  libwine-dev wine wine64 wine32:i386
  libsoxr-dev libsamplerate0-dev libspeexdsp-dev libzita-resampler-dev libswresample-dev
  clang libclang-rt-dev llvm
  valgrind gnuplot-nox sox clang-format
  abigail-tools
  python3 python3-dev python3-venv python3-pip python3-setuptools python3-wheel
  python3-numpy python3-pybind11 python3-pytest python3-soundfile python3-distributed
  python3-scipy python3-resampy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep 'install ok installed' >/dev/null; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "bootstrap: missing packages (${missing[*]}); run this script as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
  dpkg --add-architecture i386
fi
log=$(mktemp)
echo "bootstrap: installing ${missing[*]}" >&2
apt-get update -qq >/dev/null || { echo "bootstrap: apt-get update failed" >&2; exit 1; }

# One package at a time on failure, so the message names the one that broke.
if ! apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>"$log"; then
  for p in "${missing[@]}"; do
    if ! apt-get install -y -qq --no-install-recommends "$p" >/dev/null 2>>"$log"; then
      cat "$log" >&2
      rm -f "$log"
      echo "bootstrap: failed to install package: $p" >&2
      exit 1
    fi
  done
fi
rm -f "$log"
