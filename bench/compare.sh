#!/usr/bin/env bash
# Times sverkol-scan's content-only scan against other duplicate finders on
# the generated tree, in one run: one untimed warm-up pass of every program
# (a warm page cache), then ROUNDS rounds that run each program once, in an
# order that rotates from round to round; prints each program's median and
# its ratio to sverkol-scan's, with the machine's core count. Checks that
# sverkol-scan finds the same groups (as sets of sets of paths) as fdupes.
#
#   bench/compare.sh [--rounds N] [--files N] [--size 600M] [--seed N]
#                    [--cache DIR] [--build DIR] [--wait-idle PCT]
#
# The other programs run as black boxes with their usual options for this
# job: jdupes -r -z (empty files count as duplicates, as in our scan),
# fdupes -r -q, rdfind -dryrun true, rmlint (default outputs, written into
# a scratch folder). A program that is not installed is left out.
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
parse_options "$@"

scan=$build/app/sverkol-scan
if [ -f "$build/CMakeCache.txt" ] || [ ! -x "$scan" ]; then build_targets sverkol-scan; fi
tree=$(make_tree)
work=$(mktemp -d "${TMPDIR:-/tmp}/sverkol-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# name, then the command (the tree is the last argument)
declare -a names=() cmds=()
add() { if command -v "$2" >/dev/null 2>&1 || [ -x "$2" ]; then names+=("$1"); cmds+=("$2 ${*:3}"); fi; }
add sverkol-scan "$scan" -q -c
add jdupes jdupes -r -z
add fdupes fdupes -r -q
add rdfind rdfind -dryrun true
add rmlint rmlint

# run INDEX OUTFILE: runs one program in its scratch folder, prints seconds
run() {
  local i=$1 out=$2 dir="$work/cwd-${names[$1]}" t0 t1 rc=0
  rm -rf "$dir" && mkdir -p "$dir"
  t0=$(date +%s.%N)
  (cd "$dir" && ${cmds[$i]} "$tree" >"$out" 2>"$out.err") || rc=$?
  t1=$(date +%s.%N)
  [ "$rc" = 0 ] || echo "note: ${names[$i]} ended with exit code $rc" >&2
  echo "$t0 $t1" | awk '{ printf "%.4f\n", $2 - $1 }'
}

count=${#names[@]}
echo "tree: $tree" >&2
wait_idle
load_note start >&2
echo "warm-up pass..." >&2
for ((i = 0; i < count; i++)); do run "$i" "$work/warm.${names[$i]}" >/dev/null; done

declare -A times=()
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < count; k++)); do
    i=$(( (k + r) % count ))
    t=$(run "$i" "$work/out.${names[$i]}.$r")
    times[${names[$i]}]+="$t "
    echo "round $((r + 1)): ${names[$i]} $t s" >&2
  done
done


same="not checked (fdupes missing)"
if [ -f "$work/out.fdupes.0" ]; then
  same=$(python3 - "$work/out.sverkol-scan.0" "$work/out.fdupes.0" <<'EOF'
import sys

def groups(path):
    result, group = set(), []
    with open(path, "rb") as f:
        for line in f.read().split(b"\n") + [b""]:
            if line:
                group.append(line)
            elif group:
                result.add(frozenset(group))
                group = []
    return result

ours, theirs = groups(sys.argv[1]), groups(sys.argv[2])
if ours == theirs:
    print(f"the same ({len(ours)} groups, {sum(map(len, ours))} files)")
else:
    print(f"DIFFERENT: {len(ours - theirs)} groups only ours, {len(theirs - ours)} only fdupes's "
          f"(ours {len(ours)} groups, fdupes {len(theirs)})")
EOF
)
fi

base=$(echo "${times[sverkol-scan]}" | tr ' ' '\n' | median)
echo "cores: $(nproc); tree: $files files, $(du -sm --apparent-size "$tree" | cut -f1) MiB; median of $rounds rounds, warm cache"
printf '%-14s %10s %12s\n' program seconds "ratio to sverkol-scan"
for n in "${names[@]}"; do
  m=$(echo "${times[$n]}" | tr ' ' '\n' | median)
  printf '%-14s %10s %12s\n' "$n" "$m" "$(ratio "$m" "$base")x"
done
echo "groups of sverkol-scan -c against fdupes -r: $same"
echo "commit: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet || echo ' (with changes)'); $(load_note end)"
[[ $same != DIFFERENT* ]]
