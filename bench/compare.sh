#!/usr/bin/env bash
# Times sverkol-scan's content-only scan against other duplicate finders on
# the generated tree, in one run: one untimed warm-up pass of every program
# (a warm page cache), then ROUNDS rounds that run each program once, in an
# order that rotates from round to round; prints each program's median, its
# ratio to sverkol-scan's and sverkol-scan's to it, its processor time (user
# and system; more than the elapsed time means several threads), its peak
# resident memory (GNU time's %M, the median of the rounds, also per file of
# the tree) and the machine's core count. Checks that sverkol-scan finds the same groups (as
# sets of sets of paths) as fdupes.
#
# Two yardsticks run beside the finders, as programs of their own:
#  find-walk      the one-thread walk of the tree, find -printf '%s\n': what
#                 listing every folder and learning every size costs;
#  parallel-read  every candidate file (one whose size another file shares,
#                 empty ones left out) read once to its end, READERS readers
#                 in parallel (xargs -P … cat > /dev/null): what reading
#                 costs, the limit for a scan that reads each candidate once.
#
#   bench/compare.sh [--rounds N] [--files N] [--size 600M] [--seed N]
#                    [--cache DIR] [--build DIR] [--wait-idle PCT]
#                    [--cold] [--readers N] [--before DIR]
#
# --cold drops the page cache (echo 3 > /proc/sys/vm/drop_caches, as root)
# before every program's run, the warm-up pass left out; it refuses when the
# cache can't be dropped. --readers: parallel-read's readers (default 8).
# --before DIR: another build's sverkol-scan (DIR/app/sverkol-scan) runs
# too, as sverkol-before, for figures before and after a change in one run.
#
# The other programs run as black boxes with their usual options for this
# job: jdupes -r -z (empty files count as duplicates, as in our scan),
# fdupes -r -q, rdfind -dryrun true, rmlint (default outputs, written into
# a scratch folder). A program that is not installed is left out.
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
cold=0 readers=8 before=
extra_option() {
  extra_used=0
  case $1 in
    --cold) cold=1; extra_used=1 ;;
    --readers) readers=$2; extra_used=2 ;;
    --before) before=$2; extra_used=2 ;;
  esac
}
parse_options "$@"

# Dropping the page cache takes root and a writable /proc/sys/vm; a cold
# run that can't drop it would measure a warm cache under a cold label.
drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
if [ "$cold" = 1 ] && ! drop_caches 2>/dev/null; then
  echo "$(basename "$0"): --cold needs to drop the page cache (echo 3 > /proc/sys/vm/drop_caches)," \
       "which only root can do, and not inside every container; run as root or without --cold" >&2
  exit 2
fi

scan=$build/app/sverkol-scan
if [ -f "$build/CMakeCache.txt" ] || [ ! -x "$scan" ]; then build_targets sverkol-scan; fi
tree=$(make_tree)
work=$(mktemp -d "${TMPDIR:-/tmp}/sverkol-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# name, then the command (the tree is the last argument)
declare -a names=() cmds=()
add() { if command -v "$2" >/dev/null 2>&1 || [ -x "$2" ]; then names+=("$1"); cmds+=("$2 ${*:3}"); fi; }
add sverkol-scan "$scan" -q -c --no-cache
if [ -n "$before" ]; then add sverkol-before "$before/app/sverkol-scan" -q -c; fi
add jdupes jdupes -r -z
add fdupes fdupes -r -q
add rdfind rdfind -dryrun true
add rmlint rmlint

# The yardsticks, as small programs that take the tree as their argument.
find -P "$tree" -type f -size +0 -printf '%s\t%p\0' | python3 -c '
import sys, collections
entries = [e.split(b"\t", 1) for e in sys.stdin.buffer.read().split(b"\0") if e]
count = collections.Counter(size for size, _ in entries)
sys.stdout.buffer.write(b"".join(path + b"\0" for size, path in entries if count[size] > 1))
' >"$work/candidates"
printf '#!/bin/sh\nexec find "$1" -printf "%%s\\n"\n' >"$work/find-walk"
printf '#!/bin/sh\nexec xargs -0 -P %s -n 64 cat <"%s" >/dev/null\n' "$readers" "$work/candidates" >"$work/parallel-read"
chmod +x "$work/find-walk" "$work/parallel-read"
add find-walk "$work/find-walk"
add parallel-read "$work/parallel-read"

# With GNU time, the processor time (user + system) of each run as well:
# more of it than the elapsed time means several threads; and the peak
# resident memory in KiB.
timer=()
[ -x /usr/bin/time ] && timer=(/usr/bin/time -f '%U %S %M' -o)

# run INDEX OUTFILE: runs one program in its scratch folder, prints the
# elapsed and the processor seconds and the peak resident KiB (0: unknown)
run() {
  local i=$1 out=$2 dir="$work/cwd-${names[$1]}" t0 t1 rc=0 cpu=0 mem=0
  rm -rf "$dir" && mkdir -p "$dir"
  if [ "$cold" = 1 ]; then drop_caches; fi
  t0=$(date +%s.%N)
  (cd "$dir" && ${timer[@]+"${timer[@]}" "$out.cpu"} ${cmds[$i]} "$tree" >"$out" 2>"$out.err") || rc=$?
  t1=$(date +%s.%N)
  [ "$rc" = 0 ] || echo "note: ${names[$i]} ended with exit code $rc" >&2
  if [ -s "$out.cpu" ]; then
    cpu=$(tail -1 "$out.cpu" | awk '{ printf "%.2f", $1 + $2 }')
    mem=$(tail -1 "$out.cpu" | awk '{ print $3 + 0 }')
  fi
  echo "$t0 $t1 $cpu $mem" | awk '{ printf "%.4f %s %s\n", $2 - $1, $3, $4 }'
}

count=${#names[@]}
echo "tree: $tree" >&2
wait_idle
load_note start >&2
echo "candidate files for parallel-read: $(tr -cd '\0' <"$work/candidates" | wc -c)," \
     "$(xargs -0 du -cb --apparent-size <"$work/candidates" 2>/dev/null | awk '$2 == "total" { s += $1 } END { printf "%.0f", s / 1048576 }') MiB" >&2
if [ "$cold" = 0 ]; then
  echo "warm-up pass..." >&2
  for ((i = 0; i < count; i++)); do run "$i" "$work/warm.${names[$i]}" >/dev/null; done
fi

declare -A times=() cpus=() mems=()
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < count; k++)); do
    i=$(( (k + r) % count ))
    read -r t c m < <(run "$i" "$work/out.${names[$i]}.$r")
    times[${names[$i]}]+="$t "
    cpus[${names[$i]}]+="$c "
    mems[${names[$i]}]+="$m "
    echo "round $((r + 1)): ${names[$i]} $t s (processor $c s, peak $m KiB)" >&2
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
cache_state=warm; [ "$cold" = 1 ] && cache_state="cold (page cache dropped before every run)"
echo "cores: $(nproc); tree: $files files, $(du -sm --apparent-size "$tree" | cut -f1) MiB; median of $rounds rounds, $cache_state"
printf '%-14s %9s %22s %22s %12s %9s %9s\n' program seconds "time / sverkol-scan's" "sverkol-scan's / time" \
  "processor s" "peak MiB" "B/file"
for n in "${names[@]}"; do
  m=$(echo "${times[$n]}" | tr ' ' '\n' | median)
  c=$(echo "${cpus[$n]}" | tr ' ' '\n' | median)
  k=$(echo "${mems[$n]}" | tr ' ' '\n' | median)
  mib=- per=-
  if [ "${k%.*}" != 0 ]; then
    mib=$(awk -v k="$k" 'BEGIN { printf "%.1f", k / 1024 }')
    per=$(awk -v k="$k" -v n="$files" 'BEGIN { printf "%.0f", k * 1024 / n }')
  fi
  printf '%-14s %9s %22s %22s %12s %9s %9s\n' "$n" "$m" "$(ratio "$m" "$base")" "$(ratio "$base" "$m")" "$c" "$mib" "$per"
done
echo "peak MiB: the most resident memory of the program (a yardstick: of its largest process); B/file: that per file of the tree"
echo "find-walk and parallel-read are yardsticks, not finders (parallel-read: $readers readers)"
echo "groups of sverkol-scan -c against fdupes -r: $same"
echo "commit: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet || echo ' (with changes)'); $(load_note end)"
[[ $same != DIFFERENT* ]]
