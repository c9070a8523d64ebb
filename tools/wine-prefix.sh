#!/usr/bin/env bash
# wine-prefix.sh PREFIX [DPI]: make the Wine prefix once (parallel first
# starts race) at the display DPI given (default 96), with the fonts the
# windows need (tools/wine-make-prefix.sh), then wait for its server to
# settle. Its windows are unmanaged: under Xvfb no window manager runs.
# With "--kill" ends every Wine process of the prefix instead.
set -u
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
export WINEPREFIX=$prefix LC_ALL=ru_RU.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ "${2:-}" = "--kill" ]; then
  wineserver -k 2>/dev/null
  exit 0
fi
# A server an earlier run kept alive would make the wait below last for
# its whole linger time.
wineserver -k 2>/dev/null
"$here/wine-make-prefix.sh" "$prefix" "${2:-96}" --unmanaged || exit 1
# Keep one server alive for the whole test run so each test start is quick.
wineserver -p 600 </dev/null >/dev/null 2>&1 &
wine cmd /c exit 0 >/dev/null 2>&1
exit 0
