#!/usr/bin/env bash
# wine-prefix.sh PREFIX: make the Wine prefix once (parallel first starts
# race), then wait for its server to settle. With "--kill" ends every Wine
# process of the prefix instead.
set -u
prefix=$1
export WINEPREFIX=$prefix LC_ALL=ru_RU.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ "${2:-}" = "--kill" ]; then
  wineserver -k 2>/dev/null
  exit 0
fi
# A server an earlier run kept alive would make the wait below last for
# its whole linger time.
wineserver -k 2>/dev/null
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# Under Xvfb there is no window manager: unmanaged windows spare every hide
# and destroy a two-second wait for one.
if ! grep -q '"Managed"="N"' "$prefix/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
fi
# Keep one server alive for the whole test run so each test start is quick.
wineserver -p 600 </dev/null >/dev/null 2>&1 &
wine cmd /c exit 0 >/dev/null 2>&1
exit 0
