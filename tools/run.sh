#!/usr/bin/env bash
# Sets everything up, builds the program and starts it.
#   tools/run.sh
# On Linux: installs what is missing (tools/setup.sh), builds the Windows
# build and starts build/windows/app/Sverkol.exe under Wine with a Russian
# locale (ANSI code page 1251), in a Wine prefix of its own inside the build
# folder (with the fonts the windows are drawn in, tools/wine-make-prefix.sh;
# SVERKOL_DPI=144 sets the prefix's display DPI); without a display it runs
# on a virtual one (xvfb-run). On Windows
# (MSYS2 with mingw-w64): builds and starts the exe itself.
set -eu
cd "$(dirname "$0")/.."
here=$(pwd)
exe=build/windows/app/Sverkol.exe

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build/windows --target Sverkol
    exec "$exe" ;;
esac

tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Sverkol
echo "run: $here/$exe"

export WINEPREFIX=$here/build/windows/run-prefix
export LC_ALL=ru_RU.UTF-8 LANG=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
[ -f "$WINEPREFIX/system.reg" ] || echo "run: making the Wine prefix $WINEPREFIX (once)"
tools/wine-make-prefix.sh "$WINEPREFIX" "${SVERKOL_DPI:-96}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec wine "$exe"
fi
echo "run: no display; starting on a virtual one (xvfb-run)"
exec xvfb-run -a -s "-screen 0 1024x768x24" wine "$exe"
