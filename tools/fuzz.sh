#!/usr/bin/env bash
# Builds the native-fuzz preset's fuzz targets (clang, libFuzzer with the
# address and undefined-behaviour sanitizers) and runs the result file
# reader's target for a bounded time from a small generated seed corpus.
# Fails on a crash, a sanitizer report or a time-out.
#   tools/fuzz.sh [SECONDS]     default 60
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset native-fuzz >/dev/null
cmake --build --preset native-fuzz --target fuzz_result_reader -j "$(nproc)"

work=build/native-fuzz/fuzz
rm -rf "$work/seeds"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"

# ---- seeds: result files written field by field ----------------------------
le32() {
  local v=$(( $1 & 0xFFFFFFFF ))
  printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $((v >> 8 & 255)))"
  printf "\\x$(printf %02x $((v >> 16 & 255)))\\x$(printf %02x $((v >> 24 & 255)))"
}
zeros() { head -c "$1" /dev/zero; }
name() {  # the length byte, the characters, zeros up to 128
  printf "\\x$(printf %02x ${#1})%s" "$1"
  zeros $((128 - ${#1}))
}
header() { le32 123456789; printf "\\x$(printf %02x "$1")\\x$(printf %02x "$2")\\x$(printf %02x "$3")"; }
folder() { le32 "$1"; name "$2"; zeros 3; }
file() { le32 "$1"; le32 "$2"; le32 "$3"; le32 "$4"; name "$5"; zeros 3; }

{ header 1 1 0; le32 2; folder 0 ""; folder 0 "/data"
  le32 2; file 1 1 0x32210000 4 "a.txt"; file 1 1 0x32210000 4 "a.txt"; } > "$work/seeds/two-equal"
{ header 0 0 1; le32 0; le32 0; } > "$work/seeds/empty"
{ header 1 0 1; le32 4; folder 0 ""; folder 0 "C:"; folder 1 "sub"; folder 2 "deeper"
  le32 4; file 3 1 -1 -5 "$(printf 'N%.0s' {1..128})"; file 2 1 0 -5 "x"
  file 1 2 0x7FFFFFFF 0 ""; file 3 2 0 0 "z"; } > "$work/seeds/nested"
printf 'MZ\x90\x00' > "$work/seeds/other-kind"
# The block of own names after the last record: the two-equal seed with
# names for its files, and the nested seed with names for folders (its root
# a whole path) and a file.
own_names() {  # the block for "table index name" triples on standard input
  python3 -c '
import struct, sys
items = [l.split(" ", 2) for l in sys.stdin.read().splitlines() if l]
body = struct.pack("<I", len(items))
for table, index, name in items:
    b = name.encode()
    body += struct.pack("<BIH", int(table), int(index), len(b)) + b
h = 2166136261
for c in body:
    h = ((h ^ c) * 16777619) & 0xFFFFFFFF
sys.stdout.buffer.write(struct.pack("<III", 0x4E4B5653, len(body), h) + body)'
}
{ cat "$work/seeds/two-equal"; printf '1 0 Café.txt\n1 1 報告.txt\n' | own_names; } > "$work/seeds/own-names"
{ cat "$work/seeds/nested"; printf '0 1 /data/Отчёты\n0 2 Φάκελος\n0 3 😀\n1 3 łódź.txt\n' | own_names; } > "$work/seeds/nested-own-names"

# ---- the run -------------------------------------------------------------
log=$work/fuzz.log
if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    build/native-fuzz/tests/resultfile/fuzz_result_reader \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" "$work/seeds" >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "fuzz: the result file reader FAILED; the input is in $work/artifacts/" >&2
  exit 1
fi
grep -E '^stat::number_of_executed_units|^Done' "$log" || true
echo "fuzz: result file reader passed ${seconds} s"
