#!/usr/bin/env bash
# The shared library asks a host for nothing it may carry its own copy of, nor for more of the C
# library than its users' systems have: no version of the C++ runtime, no shared library beyond
# the C library (with its threads part, libpthread, and the loader), the maths library; no
# glibc symbol version above the floor (2.28: RHEL 8, Debian 10, Ubuntu 18.10); and no unique
# symbol, which would keep it loaded for ever.
#   check-link.sh <libkelmatlab.so>
set -euo pipefail
lib="$1"
floor=2.28
status=0
fail() { echo "$*"; status=1; }
# newer <a> <b>: version a is above version b.
newer() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -1)" = "$1" ]; }

versions=$(objdump -T "$lib" | grep -oE '\b(GLIBCXX|CXXABI|GCC)_[0-9.]+' | sort -u || true)
[ -z "$versions" ] || fail "needs versions of the host's C++ runtime:" $versions

# Names the library itself needs: the loader may be named when the runtime's TLS wants it.
allowed="libc.so.6 libm.so.6 libpthread.so.0 ld-linux-x86-64.so.2"
for needed in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  [[ " $allowed " == *" $needed "* ]] || fail "needs $needed"
done
# Everything the loader brings in.
for dep in $(ldd "$lib" | awk '{print $1}' | xargs -n1 basename | sort -u); do
  [[ " linux-vdso.so.1 $allowed " == *" $dep "* ]] || fail "loads $dep"
done

# "<version> <name>" of every C library symbol the library binds.
objdump -T "$lib" | sed -nE 's/.*\(GLIBC_([0-9.]+)\) +([A-Za-z0-9_]+)$/\1 \2/p; s/.* GLIBC_([0-9.]+) +([A-Za-z0-9_]+)$/\1 \2/p' |
  sort -u >"${TMPDIR:-/tmp}/kel-link-$$"
trap 'rm -f "${TMPDIR:-/tmp}/kel-link-$$"' EXIT
highest=$(awk '{print $1}' "${TMPDIR:-/tmp}/kel-link-$$" | sort -V | tail -1)
while read -r version name; do
  if newer "$version" "$floor"; then
    fail "$name needs GLIBC_$version, above the floor GLIBC_$floor"
  fi
done <"${TMPDIR:-/tmp}/kel-link-$$"

unique=$(readelf -s --wide "$lib" | awk '$5 == "UNIQUE"' || true)
[ -z "$unique" ] || fail "unique symbols keep the library loaded:" $'\n'"$unique"

if [ "$status" -eq 0 ]; then
  echo "link ok: needs $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | xargs)," \
    "at most GLIBC_$highest (floor GLIBC_$floor)"
fi
exit "$status"
