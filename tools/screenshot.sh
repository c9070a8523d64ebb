#!/usr/bin/env bash
# Saves PNG pictures of the main window, the folder picker, the help window
# and the about box, as the program shows them under Wine in a virtual
# desktop on a virtual display (Xvfb).
#   tools/screenshot.sh [FOLDER]      default build/screenshots
set -eu
cd "$(dirname "$0")/.."
here=$(pwd)
clicker=build/windows/screenshot-clicker.exe

# A prefix of its own, so that a test run in the same build is not disturbed.
export WINEPREFIX=$here/build/windows/screenshot-prefix
export LC_ALL=ru_RU.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export LANG=C.UTF-8  # the shell's own messages, whatever LC_ALL says

run_in_display() {
  rm -f "$out"/*.rect "$out"/*.done
  wine explorer /desktop=sverkol,1024x768 "$clicker" build/windows/app/Sverkol.exe "Z:$out" &
  driver=$!
  for name in main folder-picker help about; do
    for _ in $(seq 600); do
      [ -f "$out/$name.rect" ] && break
      kill -0 $driver 2>/dev/null || { echo "screenshot: the program ended early" >&2; return 1; }
      sleep 0.1
    done
    read -r x y w h <"$out/$name.rect"
    import -window root "$out/.desktop.png"
    convert "$out/.desktop.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
    echo "screenshot: $out/$name.png (${w}x${h} at $x,$y)"
    rm -f "$out/$name.rect"
    touch "$out/$name.done"
  done
  wait $driver || true
  rm -f "$out/.desktop.png"
}

if [ "${1:-}" = "--in-display" ]; then  # the part that runs inside Xvfb
  out=$2
  run_in_display
  exit 0
fi

out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Sverkol
x86_64-w64-mingw32-gcc -O1 -o "$clicker" tools/screenshot-clicker.c -lshell32
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi

status=0
xvfb-run -a -s "-screen 0 1024x768x24" "$here/tools/screenshot.sh" --in-display "$out" || status=$?
wineserver -k 2>/dev/null || true
exit $status
