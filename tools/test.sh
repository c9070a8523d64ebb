#!/usr/bin/env bash
# Sets up, builds both builds (and the sanitizer build) and runs every test.
#   tools/test.sh            everything
#   tools/test.sh native     only the named presets: native native-asan windows fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native native-asan windows fuzz)

tools/setup.sh

status=0
passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Adds one ctest run's counts ("N% tests passed, F tests failed out of T").
count() {
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  local f t
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
}
for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  case $preset in
    fuzz)
      if [ -x tools/fuzz.sh ]; then tools/fuzz.sh || status=1; fi
      continue ;;
  esac
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  run=(ctest --preset "$preset" -j "$jobs")
  case $preset in
    # Window tests need a display; one Xvfb serves the whole run, as large
    # as a display at 200 % (192 DPI) is, where the layout is tested too.
    windows) run=(xvfb-run -a -s "-screen 0 2560x1600x24" "${run[@]}") ;;
    native-asan) export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 ;;
  esac
  "${run[@]}" 2>&1 | tee "$log" || status=1
  count
done
echo "tests: $passed passed, $failed failed"
[ $failed -eq 0 ] || status=1
exit $status
