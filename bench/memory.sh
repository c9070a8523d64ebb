#!/usr/bin/env bash
# Peak resident memory (GNU time's %M) of the content scan, `sverkol-scan
# -q -c`, against `jdupes -r -z -q`, on each tree shape of gen_tree.py and
# each file count, one run each after an untimed pass of both. Prints MiB,
# bytes per file and the ratio to jdupes's peak. Where the bytes go:
# `heaptrack sverkol-scan -q -c TREE`, then `heaptrack_print --print-peaks`.
#
#   bench/memory.sh [--shapes bench,wide,deep] [--counts 100000,1000000]
#                   [--cache DIR] [--build DIR] [--wait-idle PCT]
#
# The trees: 600 MiB for up to 100,000 files, 2 GiB above (the sizes of
# the README's trees).
set -euo pipefail
extra_used=0
shapes=bench,wide,deep counts=100000,1000000
extra_option() {
  case $1 in
    --shapes) shapes=$2; extra_used=2 ;;
    --counts) counts=$2; extra_used=2 ;;
    *) extra_used=0 ;;
  esac
}
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
parse_options "$@"
command -v jdupes >/dev/null || { echo "memory.sh: jdupes is missing (apt-get install jdupes)" >&2; exit 2; }
build_targets sverkol-scan
scan=$build/app/sverkol-scan
peaks=$(mktemp)
trap 'rm -f "$peaks"' EXIT
peak_kib() { /usr/bin/time -f '%M' -o "$peaks" "$@" >/dev/null 2>&1; tail -n 1 "$peaks"; }

echo "commit: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- engine platform app || echo ' (changed)')"
load_note start
printf '%-6s %8s %8s %16s %16s %6s\n' shape files folders "scan -c MiB" "jdupes MiB" ratio
for count in ${counts//,/ }; do
  for shape in ${shapes//,/ }; do
    tree_size=600M
    [ "$count" -le 100000 ] || tree_size=2G
    tree=$(python3 "$here/gen_tree.py" --shape "$shape" --seed "$seed" --files "$count" \
      --size "$tree_size" --cache "$cache")
    folders=$(sed -n 's/^folders //p' "$tree.done")
    "$scan" -q -c "$tree" >/dev/null  # untimed passes: warm caches
    jdupes -r -z -q "$tree" >/dev/null
    wait_idle
    ours=$(peak_kib "$scan" -q -c --no-cache "$tree")
    theirs=$(peak_kib jdupes -r -z -q "$tree")
    mib() { awk -v k="$1" -v n="$count" 'BEGIN { printf "%.1f (%d B)", k / 1024, k * 1024 / n }'; }
    printf '%-6s %8s %8s %16s %16s %6s\n' "$shape" "$count" "$folders" "$(mib "$ours")" \
      "$(mib "$theirs")" "$(ratio "$ours" "$theirs")"
    echo "result	shape=$shape	files=$count	scan-kib=$ours	jdupes-kib=$theirs" >&2
  done
done
load_note end
