#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Sverkol:
# the mingw-w64 cross compiler (posix threads), Wine, Xvfb, cmake, ninja,
# GoogleTest sources, clang (fuzzing), ImageMagick (screenshots), every
# program a test runs besides (fdupes, the peer the scan's tests of links
# compare with; python3 and GNU time, which the window benchmark's smoke
# test runs), and
# the fonts the windows are drawn in under Wine: Wine's own (MS Sans Serif,
# Tahoma, Marlett for the caption buttons), Liberation, metric-compatible
# with Arial, and for the letters those lack (names of files in any script)
# DejaVu Sans, WenQuanYi Micro Hei (Chinese, Japanese, Korean) and Symbola
# (emoji); tools/wine-make-prefix.sh puts them in the prefixes.
# Does nothing when everything is there.
set -eu
need=()
have() { command -v "$1" >/dev/null 2>&1; }
have x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix)
have wine || need+=(wine wine64)
[ -f /usr/share/wine/fonts/sserifer.fon ] || need+=(fonts-wine)
[ -f /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf ] || need+=(fonts-liberation)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
[ -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ] || need+=(fonts-wqy-microhei)
[ -f /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf ] || need+=(fonts-symbola)
have fc-list || need+=(fontconfig)
have xvfb-run || need+=(xvfb xauth)
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have g++ || need+=(g++)
have clang++ || need+=(clang)
have import || need+=(imagemagick)
have fdupes || need+=(fdupes)
have python3 || need+=(python3)
[ -x /usr/bin/time ] || need+=(time)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-14-dev)
[ -d /usr/share/i18n/locales ] && command -v localedef >/dev/null 2>&1 || need+=(locales)
# Wine takes its code page from LC_ALL=ru_RU.UTF-8, but it can create and
# list files with Cyrillic names only when glibc has that locale.
make_locale() {
  locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$' && return 0
  echo "setup: generating the ru_RU.UTF-8 locale" >&2
  $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [ ${#need[@]} -eq 0 ]; then
  make_locale
  exit 0
fi
echo "setup: installing ${need[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${need[@]}"
make_locale
