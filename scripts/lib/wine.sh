# Sourced by the scripts that run the Windows build under wine: a wine prefix of the project's own
# in the cache folder (made once), no debug output, no prompts for the .NET and HTML runtimes, and
# one persistent wine server for the whole run, so that each program starts in a fraction of a
# second; the server stops when the script exits.
source "$(dirname "${BASH_SOURCE[0]}")/apt-mirror.sh"
export WINEPREFIX="${KEL_WINEPREFIX:-$kel_cache/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
kel_wine=$(command -v wine64 || command -v wine || true)
if [ -z "$kel_wine" ]; then
  echo "$(basename "$0"): wine is missing (scripts/setup --windows installs it)" >&2
  exit 1
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi
# A server already running for the prefix (another run's) answers 2 and is used as it is.
wineserver -p 2>/dev/null || [ $? -eq 2 ]
# The first program of a prefix starts its services, which takes seconds: not inside a test.
"$kel_wine" cmd /c exit >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
