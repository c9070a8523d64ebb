# Sourced by the screenshot scripts: takes a leading "--dpi N" off their
# arguments (default 96) and sets dpi, suffix (the pictures' name ending,
# "" at 96, "-144" and so on) and desktop (the virtual desktop's size, grown
# in proportion to the DPI).
dpi=96
if [ "${1:-}" = "--dpi" ]; then
  dpi=$2
  shift 2
fi
suffix=""
[ "$dpi" = 96 ] || suffix=-$dpi
desktop=$((1024 * dpi / 96))x$((768 * dpi / 96))
