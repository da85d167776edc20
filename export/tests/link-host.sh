#!/usr/bin/env bash
# Builds link-host.c, a host with its own failing zlib entry points, writes a compressed session
# with the project's sample writer and has the host load, use and unload the library 20 times;
# nothing is left in the temporary folder.
#   link-host.sh <libkelmatlab.so> <make-sample-session> <C compiler> <repository root>
set -euo pipefail
lib="$1"; writer="$2"; cc="$3"; root="$4"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$root/export/tests/host-fixture.sh"
make_host_fixture "$cc" "$root" "$writer" "$tmp"
TMPDIR="$tmp/work" "$tmp/host" "$lib" "$tmp/session.tlz" 20
# Every close took its work folder, and nothing else was made there.
if [ -n "$(ls -A "$tmp/work")" ]; then
  echo "link-host: left in the temporary folder after the rounds:"; ls -lA "$tmp/work"; exit 1
fi
