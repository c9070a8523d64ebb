#!/usr/bin/env bash
# Runs a Windows program of ours under Wine the way every test expects it:
# Russian user locale (ANSI code page 1251), no Wine debug chatter, and the
# prefix given in WINEPREFIX (the build folder's own, set by ctest).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
export LC_ALL=ru_RU.UTF-8
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$here/build/windows/wineprefix}
# No Mono or Gecko install prompts.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
