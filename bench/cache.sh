#!/usr/bin/env bash
# The content cache on the generated tree, native build, warm page cache,
# ROUNDS rounds of each in turn, medians:
#  - the content scan without the cache, and the first scan with it (the
#    cache file removed before each): what writing the cache costs;
#  - the rescan of the unchanged tree with the cache, against the walk
#    alone (the walk phase of the scans) and against the size-only scan;
#  - what the rescan read (files opened, bytes: none) and the cache's bytes
#    per file it holds;
#  - a rescan after 1 % of the candidates were rewritten (their bytes as
#    they were, so the groups stay): the files it opened.
#
#   bench/cache.sh [--rounds N] [--files N] [--size 600M] [--seed N]
#                  [--cache DIR] [--build DIR] [--wait-idle PCT]
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
parse_options "$@"

build_targets sverkol-bench
bench=$build/bench/sverkol-bench
tree=$(make_tree)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/content.cache

field() { tr '\t' '\n' | sed -n "s/^$1=//p"; }
scan() { "$bench" scan "$@" --repeat 1 "$tree" 2>/dev/null | grep '^result' | tr '\n' '\t'; }

wait_idle
echo "commit: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet || echo ' (with changes)'); cores: $(nproc); tree: $tree"
load_note start

scan -c >/dev/null  # warm-up
none=() first=() rescan=() walk=() sizes=()
for ((r = 0; r < rounds; r++)); do
  none+=("$(scan -c | field total)")
  rm -f "$file"
  line=$(scan -c --cache "$file")
  first+=("$(echo "$line" | field total)")
  line=$(scan -c --cache "$file")
  rescan+=("$(echo "$line" | field total)")
  walk+=("$(echo "$line" | field walk)")
  sizes+=("$(scan -s | field total)")
done
opens=$(echo "$line" | field opens)
bytes=$(echo "$line" | field bytes)
entries=$(echo "$line" | field entries)
file_bytes=$(stat -c %s "$file")
m_none=$(printf '%s\n' "${none[@]}" | median)
m_first=$(printf '%s\n' "${first[@]}" | median)
m_rescan=$(printf '%s\n' "${rescan[@]}" | median)
m_walk=$(printf '%s\n' "${walk[@]}" | median)
m_sizes=$(printf '%s\n' "${sizes[@]}" | median)
echo "content scan: without the cache ${m_none} s, first with it ${m_first} s: first / without = $(ratio "$m_first" "$m_none")"
echo "rescan, unchanged tree: ${m_rescan} s; walk ${m_walk} s: rescan / walk = $(ratio "$m_rescan" "$m_walk");" \
     "size-only scan ${m_sizes} s: rescan / size scan = $(ratio "$m_rescan" "$m_sizes")"
echo "rescan read: ${opens} files opened, ${bytes} bytes"
echo "cache: ${file_bytes} bytes for ${entries} files: $(awk -v a="$file_bytes" -v b="$entries" 'BEGIN { printf "%.1f", a / b }') bytes per file"

# 1 % of the candidates rewritten in place with the same bytes: their keys
# change, the groups don't. On a copy of the tree, so it stays as made.
copy=$work/tree
cp -a "$tree" "$copy"
sleep 0.2  # past the moment within which a file just written is compared, not kept
"$bench" scan -c --cache "$file" --repeat 1 "$copy" >/dev/null 2>&1
mapfile -t candidates < <(find "$copy" -type f -size +0 | sort)
changed=$(( ${#candidates[@]} / 100 ))
for ((i = 0; i < changed; i++)); do
  f=${candidates[$(( i * 100 ))]}
  cp -p "$f" "$work/one" && cat "$work/one" > "$f"
done
sleep 0.2
line=$("$bench" scan -c --cache "$file" --repeat 1 "$copy" 2>/dev/null | grep '^result' | tr '\n' '\t')
echo "rescan after rewriting ${changed} files (1 % of the files): $(echo "$line" | field opens) files opened," \
     "$(echo "$line" | field bytes) bytes, $(echo "$line" | field total) s"
rm -rf "$copy"
load_note end
