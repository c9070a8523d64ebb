#!/usr/bin/env bash
# Saves PNG pictures of the main window (at start, with filters taken, listing /usr while a
# scan of it runs, and stopped), the folder picker (as first shown, with
# drive C: selected, and refusing a typed path that names a file), the
# filters dialog (filled in, and refusing a maximum below the minimum), the help
# window (its text's start and end) and the about box, as the program
# shows them under Wine in a virtual desktop on a virtual display (Xvfb).
#   tools/screenshot.sh [--dpi N] [FOLDER]   default 96 and build/screenshots
# At another DPI than 96 the pictures are named main-144.png and so on, and
# the virtual desktop and display grow in proportion.
set -eu
cd "$(dirname "$0")/.."
here=$(pwd)
clicker=build/windows/screenshot-clicker.exe
. tools/dpi-option.sh

# A prefix of its own (one per DPI), so that a test run in the same build is
# not disturbed.
export WINEPREFIX=$here/build/windows/screenshot-prefix$suffix
export LC_ALL=ru_RU.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export LANG=C.UTF-8  # the shell's own messages, whatever LC_ALL says

run_in_display() {
  rm -f "$out"/*.rect "$out"/*.done
  wine explorer /desktop=sverkol,$desktop "$clicker" build/windows/app/Sverkol.exe "Z:$out" &
  driver=$!
  for name in main filters filters-refused main-filters folder-picker folder-picker-drive folder-picker-refused main-scanning main-stopped help help-end about; do
    for _ in $(seq 600); do
      [ -f "$out/$name.rect" ] && break
      kill -0 $driver 2>/dev/null || { echo "screenshot: the program ended early" >&2; return 1; }
      sleep 0.1
    done
    read -r x y w h <"$out/$name.rect"
    import -window root "$out/.desktop.png"
    convert "$out/.desktop.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name$suffix.png"
    echo "screenshot: $out/$name$suffix.png (${w}x${h} at $x,$y)"
    rm -f "$out/$name.rect"
    touch "$out/$name.done"
  done
  wait $driver || true
  rm -f "$out/.desktop.png"
}

if [ "${1:-}" = "--in-display" ]; then  # the part that runs inside Xvfb
  out=$2
  suffix=$3
  desktop=$4
  export WINEPREFIX=$here/build/windows/screenshot-prefix$suffix
  run_in_display
  exit 0
fi

out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Sverkol
x86_64-w64-mingw32-gcc -O1 -o "$clicker" tools/screenshot-clicker.c -lshell32 -lcomctl32
tools/wine-make-prefix.sh "$WINEPREFIX" "$dpi"

status=0
xvfb-run -a -s "-screen 0 ${desktop}x24" "$here/tools/screenshot.sh" --in-display "$out" "$suffix" \
  "$desktop" || status=$?
wineserver -k 2>/dev/null || true
exit $status
