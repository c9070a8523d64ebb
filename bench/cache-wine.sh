#!/usr/bin/env bash
# The content cache of the Windows build under Wine, on the generated tree,
# warm page cache, ROUNDS rounds of each in turn, medians of whole runs of
# sverkol-scan.exe (each with its start under Wine):
#  - the content scan without the cache (--no-cache), and the first scan
#    with it (the cache file removed before each);
#  - the rescan of the unchanged tree, against the walk alone
#    (--no-criteria, which lists every file in one group and reads none);
#  - the cache's bytes per file.
#
#   bench/cache-wine.sh [--rounds N] [--files N] [--size 600M] [--seed N]
#                       [--cache DIR] [--windows-build DIR] [--wait-idle PCT]
set -euo pipefail
windows_build=
extra_option() {
  case $1 in
    --windows-build) windows_build=$2; extra_used=2 ;;
    *) extra_used=0 ;;
  esac
}
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
parse_options "$@"
windows_build=${windows_build:-$top/build/windows}
scan=$windows_build/app/sverkol-scan.exe
[ -f "$scan" ] || { echo "cache-wine.sh: $scan is missing: build the windows preset first" >&2; exit 2; }
export WINEPREFIX=$windows_build/wineprefix
[ -d "$WINEPREFIX/drive_c" ] || "$top/tools/wine-make-prefix.sh" "$WINEPREFIX" >/dev/null
run() { "$top/tools/wine-run.sh" "$@"; }
tree=$(make_tree)
winetree="Z:$(echo "$tree" | tr / '\\')"
file=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/Sverkol/content.cache
echo "commit: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- engine platform app || echo ' (changed)'); tree: $tree"
load_note start
wineserver -p 900 </dev/null >/dev/null 2>&1 || true  # one may be running already: it is kept
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f\n", e - s }'; }
run "$scan" -q -c --no-cache "$winetree" >/dev/null  # warm-up
none=() first=() rescan=() walk=()
for ((r = 0; r < rounds; r++)); do
  wait_idle
  none+=("$(seconds run "$scan" -q -c --no-cache "$winetree")")
  rm -f "$file"
  first+=("$(seconds run "$scan" -q -c "$winetree")")
  rescan+=("$(seconds run "$scan" -q -c "$winetree")")
  walk+=("$(seconds run "$scan" -q --no-criteria "$winetree")")
done
m_none=$(printf '%s\n' "${none[@]}" | median)
m_first=$(printf '%s\n' "${first[@]}" | median)
m_rescan=$(printf '%s\n' "${rescan[@]}" | median)
m_walk=$(printf '%s\n' "${walk[@]}" | median)
echo "content scan: --no-cache ${m_none} s, first with the cache ${m_first} s: first / without = $(ratio "$m_first" "$m_none")"
echo "rescan, unchanged tree: ${m_rescan} s; walk alone (--no-criteria) ${m_walk} s: rescan / walk = $(ratio "$m_rescan" "$m_walk")"
python3 - "$file" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
volumes, sets, entries = struct.unpack_from('<III', b, 16)
print(f"cache: {len(b)} bytes for {entries} files: {len(b) / entries:.1f} bytes per file")
PY
load_note end
