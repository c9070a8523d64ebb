# Shared by the benchmark scripts (sourced): their common options, the
# build, the generated tree and small helpers. The sourcing script may set
# extra_option (a function that takes one unknown option and its value and
# prints how many arguments it used, 0 when it does not know it).
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
rounds=3 files=100000 size=600M seed=1 idle=0
cache=${SVERKOL_BENCH_CACHE:-/tmp/sverkol-bench}
build=$top/build/native

parse_options() {
  local used
  while [ $# -gt 0 ]; do
    case $1 in
      --rounds) rounds=$2; shift 2 ;;
      --files) files=$2; shift 2 ;;
      --size) size=$2; shift 2 ;;
      --seed) seed=$2; shift 2 ;;
      --cache) cache=$2; shift 2 ;;
      --build) build=$2; shift 2 ;;
      --wait-idle) idle=$2; shift 2 ;;
      -h|--help) sed -n '2,/^set -euo/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
      *)
        used=0
        if declare -F extra_option >/dev/null; then extra_option "$1" "${2:-}"; used=$extra_used; fi
        if [ "$used" = 0 ]; then echo "$(basename "$0"): unknown argument $1" >&2; exit 2; fi
        shift "$used" ;;
    esac
  done
}

# build_targets TARGET...: configures the native Release build if needed.
build_targets() {
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}

make_tree() { python3 "$here/gen_tree.py" --seed "$seed" --files "$files" --size "$size" --cache "$cache"; }

# The median of numbers read one a line.
median() {
  grep . | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# With --wait-idle PCT: waits (at most 5 minutes) until the processors have
# been at least PCT % idle over 3 seconds, so that other work on a shared
# machine disturbs the figures less.
wait_idle() {
  [ "$idle" -gt 0 ] || return 0
  local waited=0 a b c d e f g t1 i1 t2 i2 now
  while [ "$waited" -lt 300 ]; do
    read -r _ a b c d e f g _ </proc/stat; t1=$((a + b + c + d + e + f + g)); i1=$d
    sleep 3; waited=$((waited + 3))
    read -r _ a b c d e f g _ </proc/stat; t2=$((a + b + c + d + e + f + g)); i2=$d
    now=$((100 * (i2 - i1) / (t2 - t1)))
    if [ "$now" -ge "$idle" ]; then echo "processors $now % idle after $waited s" >&2; return 0; fi
  done
  echo "processors still busy after $waited s; measuring anyway" >&2
}

# The machine's load, printed with the results: other work on the machine
# makes every time longer and noisier.
load_note() { echo "load average ($1): $(cut -d' ' -f1-3 /proc/loadavg)"; }
