#!/usr/bin/env bash
# Installs the built library into a temporary prefix, then builds and runs a C host against it:
# once through pkg-config, once through find_package(kelmatlab).
#   install-host.sh <build folder> <host.c> <C compiler> [host compile and link flags]
set -euo pipefail
build="$1"; host="$2"; cc="$3"; hostflags="${4:-}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
missing="$tmp/missing.tlm"

for link in libkelmatlab.so libkelmatlab.so.1; do
  lib=$(find "$tmp/prefix" -name "$link")
  [ -L "$lib" ] || { echo "$link is not installed as a link"; exit 1; }
done
soname=$(readelf -d "$(find "$tmp/prefix" -name libkelmatlab.so.1.0.0)" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = libkelmatlab.so.1 ] || { echo "SONAME is '$soname'"; exit 1; }

pcdir=$(dirname "$(find "$tmp/prefix" -name kelmatlab.pc)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs kelmatlab)
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir kelmatlab)
"$cc" -std=c99 -Wall -Wextra -Werror $hostflags "$host" -o "$tmp/host-pc" $flags -Wl,-rpath,"$libdir"
"$tmp/host-pc" "$missing"

mkdir "$tmp/cmake-host"
cp "$host" "$tmp/cmake-host/host.c"
cat >"$tmp/cmake-host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(host LANGUAGES C)
find_package(kelmatlab 1.0 REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE kelmatlab::kelmatlab)
CMAKE
cmake -S "$tmp/cmake-host" -B "$tmp/cmake-host/build" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$hostflags" -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$tmp/cmake-host/build" >/dev/null
"$tmp/cmake-host/build/host" "$missing"
