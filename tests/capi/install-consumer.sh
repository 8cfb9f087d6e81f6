#!/usr/bin/env bash
# Installs the C library from a build tree into a fresh prefix and builds and
# runs a C99 consumer against it: through pkg-config (shared and static) and
# through the CMake package (both imported targets).
#   install-consumer.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cc=${CC:-cc}

cmake --install "$build" --prefix "$prefix" --component capi >/dev/null
pc=$(find "$prefix" -name dozororaviv.pc)
[ -n "$pc" ] || { echo "no dozororaviv.pc installed" >&2; exit 1; }
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir dozororaviv)
for f in "$prefix/include/dozororaviv.h" "$libdir/libdozororaviv.a" "$libdir/libdozororaviv.so.0"; do
  [ -e "$f" ] || { echo "not installed: ${f#"$prefix"/}" >&2; exit 1; }
done

flags=(-std=c99 -pedantic-errors -Wall -Wextra -Werror)
echo "== pkg-config, shared"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" "$source/tests/capi/consumer/consumer.c" $(pkg-config --cflags --libs dozororaviv) \
  -lm -Wl,-rpath,"$libdir" -o "$work/pc-shared"
"$work/pc-shared"
echo "== pkg-config, static"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" "$source/tests/capi/consumer/consumer.c" $(pkg-config --cflags dozororaviv) \
  "$libdir/libdozororaviv.a" $(pkg-config --static --libs-only-l dozororaviv | sed 's/-ldozororaviv//') \
  -o "$work/pc-static"
if readelf -d "$work/pc-static" | grep 'libdozororaviv' >/dev/null; then
  echo "the static consumer needs the shared library" >&2
  exit 1
fi
"$work/pc-static"

echo "== CMake package"
cmake -S "$source/tests/capi/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="${flags[*]}" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer_shared"
"$work/cmake/consumer_static"
if readelf -d "$work/cmake/consumer_static" | grep 'libdozororaviv' >/dev/null; then
  echo "the static CMake consumer needs the shared library" >&2
  exit 1
fi
echo "installed library works through pkg-config and CMake"
