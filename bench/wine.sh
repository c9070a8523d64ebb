#!/usr/bin/env bash
# The Windows build under Wine against what a file costs there: each round
# runs the content scan (`sverkol-scan.exe -q -c`), the walk alone
# (`--no-criteria`) and the bare open-read-close loop (`sverkol-openloop.exe`)
# at each of its thread counts, in an order that rotates from round to
# round, on the same tree and in one kept Wine server; prints each one's
# median and the scan's time over the loop's at its best thread count.
#
#   bench/wine.sh [--rounds N] [--threads 1,4,16] [--windows-build DIR]
#                 [--before DIR] [--files N] [--size S] [--seed N] [--cache DIR]
#                 [--wait-idle PCT]
#
# --windows-build: the Windows build (build/windows; made with
# `cmake --preset windows && cmake --build build/windows`). The Wine prefix
# is the build's own (made as the tests make it). --before DIR: another
# Windows build's sverkol-scan.exe (DIR/app/sverkol-scan.exe), whose content
# scan and walk take their turns in the same rounds, for figures before and
# after a change in one run.
set -euo pipefail
extra_used=0
threads=1,4,16
windows_build=
before=
extra_option() {
  case $1 in
    --threads) threads=$2; extra_used=2 ;;
    --windows-build) windows_build=$2; extra_used=2 ;;
    --before) before=$2; extra_used=2 ;;
    *) extra_used=0 ;;
  esac
}
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
parse_options "$@"
windows_build=${windows_build:-$top/build/windows}
scan=$windows_build/app/sverkol-scan.exe
loop=$windows_build/bench/sverkol-openloop.exe
steps=(scan walk loop)
if [ -n "$before" ]; then
  before_scan=$before/app/sverkol-scan.exe
  steps+=(scan-before walk-before)
fi
for f in "$scan" "$loop" ${before_scan:+"$before_scan"}; do
  [ -f "$f" ] || { echo "wine.sh: $f is missing: build the windows preset first" >&2; exit 2; }
done
export WINEPREFIX=$windows_build/wineprefix
[ -d "$WINEPREFIX/drive_c" ] || "$top/tools/wine-make-prefix.sh" "$WINEPREFIX" >/dev/null
run() { "$top/tools/wine-run.sh" "$@"; }
tree=$(make_tree)
winetree="Z:$(echo "$tree" | tr / '\\')"
echo "commit: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- engine platform app || echo ' (changed)')"
load_note start
wineserver -p 900 </dev/null >/dev/null 2>&1 || true  # one server for every run (holding none of our streams): its start is no file's cost
run "$scan" -q -c --no-cache "$winetree" >/dev/null  # an untimed pass: warm caches
if [ -n "$before" ]; then run "$before_scan" -q -c "$winetree" >/dev/null; fi

declare -A times
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f\n", e - s }'; }
for ((r = 0; r < rounds; r++)); do
  wait_idle
  for ((k = 0; k < ${#steps[@]}; k++)); do
    step=${steps[(k + r) % ${#steps[@]}]}
    case $step in
      scan) times[scan]+="$(seconds run "$scan" -q -c --no-cache "$winetree") " ;;
      walk) times[walk]+="$(seconds run "$scan" -q --no-criteria "$winetree") " ;;
      scan-before) times[scan-before]+="$(seconds run "$before_scan" -q -c "$winetree") " ;;
      walk-before) times[walk-before]+="$(seconds run "$before_scan" -q --no-criteria "$winetree") " ;;
      loop)
        line=$(run "$loop" --threads "$threads" --repeat 1 "$winetree" | grep '^result')
        for field in $line; do
          case $field in
            threads*=*) times[${field%%=*}]+="${field#*=} " ;;
            candidates=*) candidates=${field#*=} ;;
          esac
        done ;;
    esac
  done
done
load_note end

scan_median=$(echo "${times[scan]}" | tr ' ' '\n' | median)
echo "tree: $files files, $candidates candidates; median of $rounds rounds"
printf '%-24s %9s\n' step seconds
best= best_name=
for name in scan walk ${before:+scan-before walk-before} $(echo "${!times[@]}" | tr ' ' '\n' | grep '^threads' | sort -V); do
  m=$(echo "${times[$name]}" | tr ' ' '\n' | median)
  label=$name
  case $name in
    scan) label="sverkol-scan.exe -c" ;;
    walk) label="walk (--no-criteria)" ;;
    scan-before) label="before: -c" ;;
    walk-before) label="before: walk" ;;
    threads*) label="loop, ${name#threads} threads"
      if [ -z "$best" ] || awk -v a="$m" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$m best_name=$label; fi ;;
  esac
  printf '%-24s %9.3f\n' "$label" "$m"
done
echo "scan / best loop ($best_name): $(ratio "$scan_median" "$best")"
if [ -n "$before" ]; then
  for s in scan walk; do
    echo "$s, after / before: $(ratio "$(echo "${times[$s]}" | tr ' ' '\n' | median)" "$(echo "${times[$s-before]}" | tr ' ' '\n' | median)")"
  done
fi
echo "result	scan=$scan_median	best-loop=$best	ratio=$(ratio "$scan_median" "$best")"
