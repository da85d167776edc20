#!/usr/bin/env bash
# The host of link-host.c, linked with a libxml2 of its own (own-libxml2.c: failing entry points,
# no XPath), so that copy is loaded before the library and in the global scope, loads, uses and
# unloads the library 5 times. Each load reads the units profile of the program folder (the
# host's folder) on the open and saves it at the unload: the user's entry must still be there
# beside the entries the library adds, with no unreadable copy moved aside, and the host's
# libxml2 must never have been called.
#   host-libxml2.sh <libkelmatlab.so> <make-sample-session> <C compiler> <repository root>
set -euo pipefail
lib="$1"; writer="$2"; cc="$3"; root="$4"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/own" "$tmp/program/user/profiles" "$tmp/work"
own="$tmp/own/libxml2.so.2"
"$cc" -std=c99 -Wall -Wextra -Werror -fPIC -shared -Wl,-soname,libxml2.so.2 \
  "$root/export/tests/host-libxml2/own-libxml2.c" -o "$own"
"$cc" -std=c99 -Wall -Wextra -Werror -I"$root" "$root/export/tests/link-host.c" -o "$tmp/program/host" \
  -Wl,--export-dynamic -ldl -Wl,--no-as-needed "$own" -Wl,-rpath,"$tmp/own"
[[ "$(ldd "$tmp/program/host")" == *"$own"* ]] ||
  { echo "the host does not load its own libxml2: the test proves nothing"; exit 1; }
"$writer" "$tmp" session >/dev/null
rm "$tmp/session.tlm"
profile="$tmp/program/user/profiles/units.xml"
cat >"$profile" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<UserUnitsOfMeasure>
  <PhysicalQuantity Val="14" Text="Pressure">
    <MeasuredObject Val="23" Text="Oil">
      <Channel Name="Host check" Unit="psi" Decimals="2"/>
    </MeasuredObject>
  </PhysicalQuantity>
</UserUnitsOfMeasure>
XML
written=$(grep -c '<PhysicalQuantity' "$profile")
calls="$tmp/own-libxml2-calls"
OWN_LIBXML2_CALLS="$calls" TMPDIR="$tmp/work" "$tmp/program/host" "$lib" "$tmp/session.tlz" 5

status=0
if [ -e "$calls" ]; then
  echo "the library called the host's libxml2:" $(sort "$calls" | uniq -c); status=1
fi
files=$(cd "$tmp/program/user/profiles" && ls -A | xargs)
[ "$files" = units.xml ] || { echo "the profile was not read as a profile: the folder holds $files"; status=1; }
if [ -f "$profile" ]; then
  grep -q '<Channel Name="Host check" Unit="psi" Decimals="2"/>' "$profile" ||
    { echo "the user's entry is gone from the saved profile:"; cat "$profile"; status=1; }
  saved=$(grep -c '<PhysicalQuantity' "$profile" || true)
  [ "$saved" -gt "$written" ] ||
    { echo "the library saved no entry of its own ($saved quantities, $written written):"; cat "$profile"; status=1; }
fi
[ "$status" -eq 0 ] && echo "the units profile was read, extended and saved with the library's own libxml2"
exit "$status"
