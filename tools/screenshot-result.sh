#!/usr/bin/env bash
# Pictures of the result window for people to look at: after a scan of a
# generated folder tree, with the grid's context menu open, with the menu
# bar's "Файл" and "Выделение" open, with a selection rule applied (with the
# focus in the grid, then on a button), the folder rules' picker at the
# focused row's folder, "Заменить жёсткими ссылками": its question, its
# message after, and the window after it, then a delete's question and the
# message after it naming the files it left. Runs the
# window in Wine's virtual desktop (which draws the frames) under Xvfb.
#   tools/screenshot-result.sh [--dpi N] [output folder]
# (default 96 and build/screenshots; at another DPI the pictures are named
# result-144.png and so on).
set -eu
cd "$(dirname "$0")/.."
. tools/dpi-option.sh
out=$(mkdir -p "${1:-build/screenshots}" && cd "${1:-build/screenshots}" && pwd)
cmake --preset windows >/dev/null
cmake --build --preset windows --target ui_test_result_screens >/dev/null
exe=$PWD/build/windows/tests/ui/ui_test_result_screens.exe
export WINEPREFIX=$PWD/build/windows/wineprefix$suffix
tools/wine-prefix.sh "$WINEPREFIX" "$dpi"
stage=$(mktemp -d)
trap 'rm -rf "$stage"; tools/wine-prefix.sh "$WINEPREFIX" --kill' EXIT

xvfb-run -a -s "-screen 0 ${desktop}x24" bash -c '
  set -eu
  exe=$1 stage=$2 out=$3 here=$4 suffix=$5 desktop=$6
  export SVERKOL_SCREENSHOT_DIR=$(LC_ALL=C WINEDEBUG=-all winepath -w "$stage")
  "$here/tools/wine-run.sh" explorer /desktop=sverkol,$desktop "$exe" >"$stage/log" 2>&1 &
  for name in result result-menu result-file-menu result-select-menu result-rule result-rule-unfocused result-picker result-links-question result-links-report result-links-after result-delete result-left; do
    for _ in $(seq 1 600); do [ -f "$stage/$name.ready" ] && break; sleep 0.1; done
    if [ ! -f "$stage/$name.ready" ]; then cat "$stage/log" >&2; echo "no $name" >&2; exit 1; fi
    read -r left top width height <"$stage/$name.ready"
    # The window and what sticks out of it (the menu) on the desktop.
    case $name in result-menu|result-select-menu) width=$((width + 120 * ${desktop%%x*} / 1024)) ;; esac
    import -window root -crop "${width}x${height}+${left}+${top}" +repage "$out/$name$suffix.png"
    touch "$stage/$name.done"
  done
  wait
' _ "$exe" "$stage" "$out" "$PWD" "$suffix" "$desktop"
echo "screenshots in $out: result$suffix.png result-menu$suffix.png result-file-menu$suffix.png result-select-menu$suffix.png result-rule$suffix.png result-rule-unfocused$suffix.png result-picker$suffix.png result-links-question$suffix.png result-links-report$suffix.png result-links-after$suffix.png result-delete$suffix.png result-left$suffix.png"
