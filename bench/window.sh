#!/usr/bin/env bash
# The program's windows under Wine at the scale of a real tree: makes a
# tree (the twins shape of gen_tree.py by default, where every file is in a
# group of two, so the result window holds as many rows as the tree has
# files), times `sverkol-scan.exe -q` on it (the default criteria, name and
# size; less the time of a run on an empty folder, which is the process's
# start under Wine), then runs `sverkol-windowbench.exe`: the main window
# lists the tree through its picker and scans it (Start to "Найдено"), the
# result window opens from "Смотреть результат" and runs each sort, the
# selection patterns of the cleaning-up commands (each "all but one" rule
# on groups of two, three and ten, a random half, every other row: the
# command with its painting and summary, then reading the selection back),
# selects and removes half the rows, saves and loads through its dialogs,
# and goes to the end of the grid. Peak resident memory of both processes
# with GNU time (%M); the disk's own write and read of a file as large as
# the saved result beside it.
#
#   bench/window.sh [--files N] [--size S] [--seed N] [--shape SHAPE]
#                   [--cache DIR] [--build DIR] [--before DIR] [--smoke]
#                   [--wait-idle PCT]
#
# --build: the Windows build (build/windows). --before: another Windows
# build whose window bench runs on the same tree just before this one's;
# the selection patterns of both are printed side by side. --smoke: only
# that every step does its work (no warm-up pass, no console run); the
# tests run it so on 20,000 files. Exits 1 when a step did not do its work.
set -euo pipefail
extra_used=0
shape=twins smoke=0 before=
extra_option() {
  case $1 in
    --shape) shape=$2; extra_used=2 ;;
    --before) before=$2; extra_used=2 ;;
    --smoke) smoke=1; extra_used=1 ;;
    *) extra_used=0 ;;
  esac
}
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
size=
build=$top/build/windows
parse_options "$@"
# Small files by default: a million of them take 4 GiB of disk blocks.
size=${size:-$((files * 800))}
scan=$build/app/sverkol-scan.exe
bench=$build/bench/sverkol-windowbench.exe
before_bench=${before:+$before/bench/sverkol-windowbench.exe}
for f in "$scan" "$bench" $before_bench; do
  [ -f "$f" ] || { echo "window.sh: $f is missing: build the windows preset first" >&2; exit 2; }
done
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
[ -d "$WINEPREFIX/drive_c" ] || "$top/tools/wine-make-prefix.sh" "$WINEPREFIX" >/dev/null
[ -n "${DISPLAY:-}" ] || { echo "window.sh: no display (run it under xvfb-run)" >&2; exit 2; }
wine_run=$top/tools/wine-run.sh
run() { "$wine_run" "$@"; }
windows_path() { echo "Z:$(echo "$1" | tr / '\\')"; }

tree=$(python3 "$here/gen_tree.py" --shape "$shape" --seed "$seed" --files "$files" --size "$size" \
  --cache "$cache")
wintree=$(windows_path "$tree")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
result=$work/result.svk

if [ "$smoke" = 1 ]; then
  run "$bench" "$wintree" "$(windows_path "$result")"
  exit $?
fi

echo "commit: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- . || echo ' (changed)')"
[ -z "$before" ] || echo "before: $before"
echo "tree: $tree"
load_note start
wineserver -p 900 </dev/null >/dev/null 2>&1 || true  # one server for every run (or the one running)
run "$scan" -q "$wintree" >/dev/null  # an untimed pass: warm caches
wait_idle
# seconds_and_peak OUT CMD...: the command's wall time and peak resident KiB.
seconds_and_peak() {
  local out=$1 s e
  shift
  s=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >"$out"
  e=$(date +%s.%N)
  echo "$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }') $(cat "$work/peak")"
}
read -r start_s _ < <(seconds_and_peak /dev/null "$wine_run" "$scan" -q "$(windows_path "$work/empty")")
read -r console_s console_kib < <(seconds_and_peak /dev/null "$wine_run" "$scan" -q "$wintree")
if [ -n "$before" ]; then
  wait_idle
  seconds_and_peak "$work/before-steps" "$wine_run" "$before_bench" "$wintree" \
    "$(windows_path "$work/before.svk")" >/dev/null
  echo "the before build's run:"
  cat "$work/before-steps"
  grep -q '^result.* failures=0' "$work/before-steps" || echo "window.sh: a step of the before build did not do its work" >&2
  echo
fi
wait_idle
read -r window_s window_kib < <(seconds_and_peak "$work/steps" "$wine_run" "$bench" "$wintree" \
  "$(windows_path "$result")")
cat "$work/steps"
grep -q '^result.* failures=0' "$work/steps" || { echo "window.sh: a step did not do its work" >&2; exit 1; }
load_note end

# The disk's own time for a file as large as the saved result: written
# (and flushed) and read back, natively.
bytes=$(stat -c %s "$result")
s=$(date +%s.%N); cp "$result" "$work/copy.svk"; sync "$work/copy.svk"; e=$(date +%s.%N)
disk_write=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }')
s=$(date +%s.%N); cat "$work/copy.svk" >/dev/null; e=$(date +%s.%N)
disk_read=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }')

line=$(grep '^result' "$work/steps")
field() { sed -E "s/.* $1=([^ ]+).*/\1/" <<<"$line"; }
step() { awk -v n="$1" '$0 ~ "^step " n " " { print $(NF - 1) }' "$work/steps"; }
console_scan=$(awk -v a="$console_s" -v b="$start_s" 'BEGIN { printf "%.3f", a - b }')
echo
echo "rows $(field rows); result file $bytes bytes; the disk: write $disk_write s, read $disk_read s"
echo "sverkol-scan.exe -q: $console_s s ($start_s s of it the start on an empty folder), peak $((console_kib / 1024)) MiB"
echo "window bench process: $window_s s in all, peak $((window_kib / 1024)) MiB; in the window: peak before the scan $(field peak_before_scan_mib) MiB, at Найдено $(field peak_at_found_mib) MiB, at the end $(field peak_mib) MiB"
printf '%-40s %9s %9s %s\n' goal figure bound ratio
goal() { printf '%-40s %9.3f %9.3f %s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"; }
goal "scan: window / console (x)" "$(ratio "$(field scan)" "$console_scan")" 1.1
goal "result window painted (s)" "$(field opened)" 0.5
for s in "sort by name" "sort by size" "sort by time" "sort by folder" "sort by group"; do
  goal "$s (s)" "$(step "$s")" 1
done
goal "remove half the rows (s)" "$(step "remove half the rows")" 0.5
goal "save, less the disk's write (s)" "$(awk -v a="$(step save)" -v b="$disk_write" 'BEGIN { print a - b }')" 2
goal "load, less the disk's read (s)" "$(awk -v a="$(step load)" -v b="$disk_read" 'BEGIN { print a - b }')" 2
goal "peak memory: window / console (x)" "$(ratio "$window_kib" "$console_kib")" 1.2
# The selection patterns: the command (with its painting and the summary)
# and the reading back, each against 1 s; beside them the before build's.
pattern() { awk -v n="$2" -v f="$3" 'index($0, "pattern " n " ") == 1 { for (i = 1; i < NF; ++i) if ($i == f) print $(i + 1) }' "$1"; }
echo
printf '%-36s %9s %9s %9s %9s %9s\n' "selection pattern (s)" select read rule "${before:+before}" "${before:+b. read}"
sed -n 's/^pattern \(.*\) select .*/\1/p' "$work/steps" | while read -r name; do
  printf '%-36s %9s %9s %9s %9s %9s\n' "$name" "$(pattern "$work/steps" "$name" select)" \
    "$(pattern "$work/steps" "$name" read)" "$(pattern "$work/steps" "$name" rule)" \
    "$([ -z "$before" ] || pattern "$work/before-steps" "$name" select)" \
    "$([ -z "$before" ] || pattern "$work/before-steps" "$name" read)"
done
slowest=$(awk '/^pattern / { for (i = 1; i < NF; ++i) if ($i == "select" || $i == "read") if ($(i + 1) > m) m = $(i + 1) } END { printf "%.3f", m }' "$work/steps")
goal "selection patterns: the slowest (s)" "$slowest" 1
echo "result	rows=$(field rows)	console=$console_scan	window=$(field scan)	window-peak-kib=$window_kib	console-peak-kib=$console_kib"
wineserver -k 2>/dev/null || true
