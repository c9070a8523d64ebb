#!/usr/bin/env bash
# Measures the engine of the native build in one run and prints the ratios
# that bench/README.md records:
#  1. the content-only scan (sverkol-bench scan -c) against jdupes -r -z on
#     the generated tree, warm cache, ROUNDS alternating rounds, medians;
#  2. the name-and-size scan phase by phase (median of 11 runs): matching,
#     pruning and sorting as a share of the walk;
#  3. the name-and-size scan against the plain pairwise loops (one run of
#     the loops; they take tens of seconds on 100,000 files);
#  4. matching, pruning and sorting of made-up tables of 100,000, 1,000,000
#     and 2,000,000 entries (the last pair shows the growth once the tables
#     no longer fit the processor's caches at either size);
#  5. what reading the first blocks costs outside the engine.
#
#   bench/run.sh [--rounds N] [--files N] [--size 600M] [--seed N]
#                [--cache DIR] [--build DIR] [--wait-idle PCT] [--no-literal]
set -euo pipefail

literal=1
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
extra_option() { extra_used=0; if [ "$1" = --no-literal ]; then literal=0; extra_used=1; fi; }
parse_options "$@"

build_targets sverkol-bench
bench=$build/bench/sverkol-bench
tree=$(make_tree)

field() { tr '\t' '\n' | sed -n "s/^$1=//p"; }
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'; }

wait_idle
echo "commit: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet || echo ' (with changes)'); cores: $(nproc); tree: $tree"
load_note start

# 1. content only against jdupes
"$bench" scan -c --repeat 1 "$tree" >/dev/null 2>&1  # warm-up
seconds jdupes -r -z "$tree" >/dev/null
ours=() theirs=() content_lines=()
for ((r = 0; r < rounds; r++)); do
  if (( r % 2 == 0 )); then
    line=$("$bench" scan -c --repeat 1 "$tree" 2>/dev/null | grep '^result')
    theirs+=("$(seconds jdupes -r -z "$tree")")
  else
    theirs+=("$(seconds jdupes -r -z "$tree")")
    line=$("$bench" scan -c --repeat 1 "$tree" 2>/dev/null | grep '^result')
  fi
  content_lines+=("$line")
  ours+=("$(echo "$line" | field total)")
done
c_ours=$(printf '%s\n' "${ours[@]}" | median)
c_jdupes=$(printf '%s\n' "${theirs[@]}" | median)
c_walk=$(for l in "${content_lines[@]}"; do echo "$l" | field walk; done | median)
c_match=$(for l in "${content_lines[@]}"; do echo "$l" | field match; done | median)
echo "content only: ours ${c_ours} s (walk ${c_walk}, match ${c_match}), jdupes -r -z ${c_jdupes} s:" \
     "ours / jdupes = $(ratio "$c_ours" "$c_jdupes")"

# 2. name and size, phase by phase
"$bench" scan -n -s --repeat 11 "$tree" 2>/dev/null | grep -v '^result'

# 3. against the plain loops
if [ "$literal" = 1 ]; then
  "$bench" literal --repeat 3 "$tree" 2>/dev/null | grep -v '^result' | sed -n '/^tables of both/,$p'
fi

# 4. made-up tables
"$bench" tables --sizes 100000,1000000,2000000 --repeat 3 2>/dev/null | grep -v '^result'

# 5. the cost of reading, for comparison with the content phase
"$bench" io --repeat 3 "$tree" 2>/dev/null | grep -v '^result'
load_note end
