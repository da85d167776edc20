#!/usr/bin/env bash
# The shared library exports exactly the names listed in exports.txt.
set -euo pipefail
lib="$1"; list="$2"
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort)
expected=$(grep -v '^\s*$' "$list" | sort || true)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from $list"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports ok: $(echo -n "$expected" | grep -c . || true) names"
