#!/usr/bin/env bash
# Sets up, builds both builds (and the sanitizer build) and runs every test.
#   tools/test.sh            everything
#   tools/test.sh native     only the named presets: native native-asan windows fuzz
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native native-asan windows fuzz)

tools/setup.sh

status=0
for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  case $preset in
    fuzz)
      if [ -x tools/fuzz.sh ]; then tools/fuzz.sh || status=1; fi
      continue ;;
  esac
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  case $preset in
    windows)
      # Window tests need a display; one Xvfb serves the whole run.
      xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --preset windows -j "$jobs" || status=1 ;;
    native-asan)
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --preset native-asan -j "$jobs" || status=1 ;;
    *)
      ctest --preset "$preset" -j "$jobs" || status=1 ;;
  esac
done
if [ $status -eq 0 ]; then echo "all test runs passed"; else echo "some tests FAILED"; fi
exit $status
