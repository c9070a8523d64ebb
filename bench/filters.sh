#!/usr/bin/env bash
# What the filters cost the walk and what a folder left out saves: the
# console scanner without criteria (the walk and the tables, no grouping
# to speak of) on the generated tree, warm, in alternating rounds, as
# medians and as ratios to the scan without filters.
#   bench/filters.sh [--rounds N] [--before DIR] [common options]
# --before DIR: another build's sverkol-scan (DIR/app/sverkol-scan) in the
# same rounds, as "before".
set -euo pipefail
before=""
extra_option() {
  extra_used=0
  case $1 in --before) before=$2; extra_used=2 ;; esac
}
. "$(dirname "$0")/common.sh"
rounds=11
parse_options "$@"
build_targets sverkol-scan
tree=$(make_tree)
scan=$build/app/sverkol-scan
# The largest folder at the tree's top: the one left out.
largest=$(cd "$tree" && du -s --inodes -- */ | sort -n | tail -n 1 | cut -f2)
largest=${largest%/}
share=$(awk -v a="$(find "$tree/$largest" -type f | wc -l)" -v b="$(find "$tree" -type f | wc -l)" \
  'BEGIN { printf "%.1f", 100 * a / b }')
echo "commit $(git -C "$top" rev-parse --short HEAD), $(nproc) cores; left out: $largest ($share % of the files)"
load_note start
declare -A runs=(
  [off]="$scan -q --no-criteria"
  [min-size]="$scan -q --no-criteria --min-size=1"
  [names]="$scan -q --no-criteria --exclude-name=*.none"
  [exclude]="$scan -q --no-criteria --exclude $tree/$largest"
)
order=(off min-size names exclude)
if [ -n "$before" ]; then runs[before]="$before/app/sverkol-scan -q --no-criteria"; order=(before "${order[@]}"); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wait_idle
for _ in $(seq "$rounds"); do
  for name in "${order[@]}"; do
    start=$(date +%s.%N)
    ${runs[$name]} "$tree" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' >>"$work/$name"
  done
done
off=$(median <"$work/off")
for name in "${order[@]}"; do
  m=$(median <"$work/$name")
  printf '%-9s median %.3f s  %s of off\n' "$name" "$m" "$(ratio "$m" "$off")"
  echo "result mode=$name median=$m ratio=$(ratio "$m" "$off")" >>"$work/results"
done
cat "$work/results"
load_note end
