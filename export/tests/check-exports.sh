#!/usr/bin/env bash
# exports.txt is the one list of exported names: the header's declarations, the version script
# and the shared library's dynamic symbols must each hold exactly those names. For the Windows DLL
# (a third argument, its objdump) the DLL's export table must, and it may import only system DLLs:
# a MinGW runtime DLL beside it would be one more file a host must find.
set -euo pipefail
lib="$1"; list="$2"; objdump="${3:-}"
here=$(cd "$(dirname "$0")/.." && pwd)
header="$here/kelmatlab.h"; map="$here/kelmatlab.map"

expected=$(grep -v '^\s*$' "$list" | sort)
declared=$(grep -v '^\s*#' "$header" | grep -oP 'KELMATLAB_API\b[^(]*?\b\K\w+(?=\s*\()' | sort)
scripted=$(sed -n '/global:/,/local:/p' "$map" | grep -oP '^\s*\K\w+(?=;)' | sort)
if [ -n "$objdump" ]; then
  table=$("$objdump" -p "$lib")
  # The name pointer table's rows: "[   n] +base[   k] name".
  exported=$(echo "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    grep -oP '^\s*\[\s*\d+\]\s+\S+\s+\K\w+$|^\s*\[\s*\d+\]\s+\K\w+$' | sort)
  imported=$(echo "$table" | grep -oP 'DLL Name:\s*\K\S+' | sort -u)
fi
[ -n "$objdump" ] || exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort)

status=0
# compare <what> <names>: every name of the list and no other.
compare() {
  local what="$1" names="$2" name
  for name in $(comm -23 <(echo "$expected") <(echo "$names")); do
    echo "$name: in $(basename "$list") but not in $what"; status=1
  done
  for name in $(comm -13 <(echo "$expected") <(echo "$names")); do
    echo "$name: in $what but not in $(basename "$list")"; status=1
  done
}
compare "the header's declarations" "$declared"
compare "the version script" "$scripted"
compare "the library's exports" "$exported"
for dll in ${imported:-}; do
  case "${dll,,}" in
    libwinpthread*|libstdc++*|libgcc*|libgomp*|libssp*|zlib*|libxml2*)
      echo "$dll: the DLL imports a runtime DLL that is not part of Windows"; status=1 ;;
  esac
done
[ "$status" -eq 0 ] && echo "exports ok: $(echo "$expected" | grep -c .) names"
exit "$status"
