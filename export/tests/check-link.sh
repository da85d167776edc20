#!/usr/bin/env bash
# The shared library asks a host for nothing it may carry its own copy of: no version of the C++
# runtime, no shared library beyond the C library, the maths library and libxml2 (with what
# libxml2 itself needs), and no unique symbol, which would keep it loaded for ever.
#   check-link.sh <libkelmatlab.so>
set -euo pipefail
lib="$1"
status=0
fail() { echo "$*"; status=1; }

versions=$(objdump -T "$lib" | grep -oE '\b(GLIBCXX|CXXABI|GCC)_[0-9.]+' | sort -u || true)
[ -z "$versions" ] || fail "needs versions of the host's C++ runtime:" $versions

# Names the library itself needs: the loader may be named when the runtime's TLS wants it.
allowed_needed="libc.so.6 libm.so.6 libxml2.so.2 ld-linux-x86-64.so.2"
for needed in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  [[ " $allowed_needed " == *" $needed "* ]] || fail "needs $needed"
done

# Everything the loader brings in, once libxml2's own dependencies are set aside.
resolved() { ldd "$1" | awk '$2 == "=>" {print $1; next} {print $1}' | xargs -n1 basename | sort -u; }
xml=$(ldd "$lib" | awk '$1 ~ /^libxml2\.so/ {print $3}')
if [ -n "$xml" ]; then
  own=$(comm -23 <(resolved "$lib") <( (resolved "$xml"; basename "$xml") | sort -u))
else
  fail "libxml2 is not among the dependencies"; own=$(resolved "$lib")
fi
for dep in $own; do
  case "$dep" in
    linux-vdso.so.1 | ld-linux-x86-64.so.2 | libc.so.6 | libm.so.6) ;;
    *) fail "loads $dep" ;;
  esac
done

unique=$(readelf -s --wide "$lib" | awk '$5 == "UNIQUE"' || true)
[ -z "$unique" ] || fail "unique symbols keep the library loaded:" $'\n'"$unique"

[ "$status" -eq 0 ] && echo "link ok: $(readelf -d "$lib" | grep -c '(NEEDED)') needed libraries"
exit "$status"
