#!/bin/sh
# ctrl_c.sh PROGRAM [wine]: Ctrl+C (SIGINT, as a terminal sends it) ends the
# built console scanner with 130 in every phase it is sent in: while the
# folders are walked, while the files are compared, and once the scan is
# over and its output is written (the content cache's writer perhaps still
# at work); no temporary file of -o or of the cache stays behind.
# With "wine", the program runs under Wine (whose own handler would end it
# with 0).
set -u
program=$1
run=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Enough files that the output fills a pipe nobody reads, and enough bytes
# that the comparison takes a moment.
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
block = os.urandom(1 << 16)
for d in range(40):
    folder = os.path.join(root, "d%02d" % d, "sub")
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "file%03d.bin" % f), "wb") as out:
            out.write(block * 8 + bytes([f % 7]))
PY
tree=$work/tree
[ -n "$run" ] && tree="Z:$(printf %s "$work/tree" | tr / '\\')"
# The cache's folder: one of this run's own natively, the prefix's user
# folders under Wine (there only files made since this script began count).
touch "$work/start"
if [ -n "$run" ]; then
  caches="${WINEPREFIX:-$HOME/.wine}/drive_c/users"
else
  caches=$work/cache
  export XDG_CACHE_HOME="$caches"
fi
mkdir -p "$caches"
failures=0
# One run: the signal goes once standard error holds the phase's text (or,
# for the output, once the program has filled the pipe it writes to).
attempt() {
  phase=$1
  rm -f "$work/err" "$work/out"
  mkfifo "$work/out"
  mkdir -p "$work/o"
  if [ -n "$run" ]; then out="Z:$(printf %s "$work/o/r.svk" | tr / '\\')"; else out=$work/o/r.svk; fi
  $run "$program" -c -o "$out" "$tree" 2>"$work/err" >"$work/out" &
  pid=$!
  exec 3<"$work/out"  # opened, never read while the signal is on its way
  for i in $(seq 1 600); do
    if [ "$phase" = output ]; then
      grep -q "Найдено" "$work/err" 2>/dev/null && break
    else
      grep -q "$phase" "$work/err" 2>/dev/null && break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  [ "$phase" = output ] && sleep 1
  kill -INT $pid 2>/dev/null
  # The reader goes only once the program has had time to end by itself:
  # a write that fails first would end it with its own code.
  for i in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  exec 3<&-
  wait $pid
  code=$?
  left=$(( $(find "$work/o" -name '*.tmp' | wc -l) + $(find "$caches" -name '*.tmp' -newer "$work/start" | wc -l) ))
  if [ "$code" -ne 130 ] || [ "$left" -ne 0 ]; then
    echo "FAILED: Ctrl+C in '$phase': exit code $code (not 130), temporary files left: $left" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  else
    echo "ok: Ctrl+C in '$phase' ended with 130"
  fi
  rm -rf "$work/o" "$work/out"
}
attempt "Сканирование папок"
attempt "Сравнение файлов"
attempt output
[ $failures -eq 0 ]
