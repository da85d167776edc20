#!/usr/bin/env bash
# Has link-host.c load, use and unload the library under valgrind, once and then several times.
# An unload gives back everything the load and the use took, the statically linked C++ runtime's
# emergency exception pool and libxml2's global state too: nothing is lost, and what is still
# reachable does not grow with the rounds (the C library keeps a few blocks of its own).
#   unload-leak.sh <libkelmatlab.so> <make-sample-session> <C compiler> <repository root>
# Exits 77 (skipped) without valgrind.
set -euo pipefail
lib="$1"; writer="$2"; cc="$3"; root="$4"
rounds=4
if ! command -v valgrind >/dev/null; then
  echo "unload-leak: valgrind is not installed (scripts/setup installs it): skipped"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$root/export/tests/host-fixture.sh"
make_host_fixture "$cc" "$root" "$writer" "$tmp"

# "<bytes> <blocks>" of one kind of the leak summary; "0 0" when valgrind printed none (no leak).
amount() {
  local line
  line=$(grep -E "== +$2: [0-9,]+ bytes in [0-9,]+ blocks" "$1" | tail -1 | tr -d ',' || true)
  if [ -z "$line" ]; then echo "0 0"; else sed -E 's/.*: ([0-9]+) bytes in ([0-9]+) blocks.*/\1 \2/' <<<"$line"; fi
}

# Runs `n` rounds; fails when anything is lost. Leaves the reachable bytes in $reachable.
run() {
  local n="$1" log="$tmp/valgrind-$1.log" failed=0
  if ! TMPDIR="$tmp/work" valgrind --leak-check=full --keep-debuginfo=yes --log-file="$log" \
      "$tmp/host" "$lib" "$tmp/session.tlz" "$n" --any-mapping-count >"$tmp/host-$n.out" 2>&1; then
    echo "unload-leak: the host failed in $n rounds:"; cat "$tmp/host-$n.out"; failed=1
  fi
  local definite indirect possible
  definite=$(amount "$log" "definitely lost")
  indirect=$(amount "$log" "indirectly lost")
  possible=$(amount "$log" "possibly lost")
  reachable=$(amount "$log" "still reachable")
  if [ "$definite" != "0 0" ] || [ "$indirect" != "0 0" ] || [ "$possible" != "0 0" ]; then
    echo "unload-leak: $n rounds lost (bytes blocks) definitely $definite, indirectly $indirect," \
      "possibly $possible; expected nothing"
    failed=1
  fi
  if [ "$failed" -ne 0 ]; then
    grep -E "lost in loss record" -A 12 "$log" || true
    exit 1
  fi
}

run 1
once="$reachable"
run "$rounds"
# The C library keeps a few blocks of its own across loads, not always the same ones: more
# rounds may hold fewer bytes, never more.
if [ "${reachable% *}" -gt "${once% *}" ]; then
  echo "unload-leak: still reachable (bytes blocks) $once after 1 round, $reachable after $rounds"
  exit 1
fi
echo "unload-leak: $rounds loads and unloads lose nothing"
