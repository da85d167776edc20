#!/usr/bin/env bash
# Builds link-host.c, a host with its own failing zlib entry points, writes a compressed session
# with the project's sample writer and has the host load, use and unload the library 20 times.
#   link-host.sh <libkelmatlab.so> <make-sample-session> <C compiler> <repository root>
set -euo pipefail
lib="$1"; writer="$2"; cc="$3"; root="$4"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cc" -std=c99 -Wall -Wextra -Werror -I"$root" "$root/export/tests/link-host.c" -o "$tmp/host" \
  -Wl,--export-dynamic -ldl
"$writer" "$tmp" session >/dev/null
# Only the compressed session: the open expands it.
rm "$tmp/session.tlm"
mkdir "$tmp/work"
TMPDIR="$tmp/work" "$tmp/host" "$lib" "$tmp/session.tlz" 20
