#!/usr/bin/env bash
# wine-make-prefix.sh PREFIX [DPI] [--unmanaged]: makes the Wine prefix
# PREFIX once and sets it up the way every window of the program expects to be drawn, on
# any machine that ran tools/setup.sh:
#   - Wine's own fonts (fonts-wine) in the prefix's Fonts folder. Debian's
#     Wine does not load them from /usr/share/wine/fonts by itself, and
#     without them "MS Sans Serif" falls back to a wider face that cuts the
#     labels, and the caption buttons show letters instead of Marlett's
#     pictures.
#   - "Arial" drawn in Liberation Sans (fonts-liberation), which has Arial's
#     metrics (FontSubstitutes; the program still sees the face as Arial);
#     "MS Sans Serif" is Wine's own bitmap font of that name, with the
#     metrics of the original (8, 10 and 12 points, Cyrillic included).
#   - for the letters those fonts lack (file names in Greek, Chinese, emoji
#     …): DejaVu Sans, the face the grid draws such names in where there is
#     no Segoe UI, completed by WenQuanYi Micro Hei and Symbola through
#     font linking (FontLink\SystemLink), as Windows completes its own;
#   - the display's DPI (LogPixels, default 96);
#   - with --unmanaged (the tests' prefixes), windows that no window manager
#     handles: under Xvfb there is none, and a managed window's every hide
#     and destroy waits two seconds for one.
# Used by the tests' prefixes (tools/wine-prefix.sh), tools/run.sh and the
# screenshot scripts. Starts Wine only when something is to be changed.
set -eu
prefix=$1
dpi=${2:-96}
managed=Y
[ "${3:-}" = "--unmanaged" ] && managed=N
export WINEPREFIX=$prefix LC_ALL=ru_RU.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wine_fonts=/usr/share/wine/fonts
for need in "$wine_fonts/sserifer.fon" "$wine_fonts/marlett.ttf" "$wine_fonts/tahoma.ttf"; do
  if [ ! -f "$need" ]; then
    echo "wine-make-prefix: $need is missing: run tools/setup.sh (it installs fonts-wine)" >&2
    exit 1
  fi
done
if ! fc-list 'Liberation Sans' family | grep -q .; then
  echo "wine-make-prefix: no Liberation Sans: run tools/setup.sh (it installs fonts-liberation)" >&2
  exit 1
fi

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi

fonts=$prefix/drive_c/windows/Fonts
mkdir -p "$fonts"
# The fallbacks for letters the faces lack; a prefix is made without them
# on a machine that has none (the names then show as boxes).
fallbacks=()
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf,"DejaVu Sans" \
            /usr/share/fonts/truetype/wqy/wqy-microhei.ttc,"WenQuanYi Micro Hei" \
            /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf,Symbola; do
  [ -f "${font%%,*}" ] && fallbacks+=("$(basename "${font%%,*}"),${font#*,}")
done
for font in "$wine_fonts"/*.fon "$wine_fonts"/*.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
            /usr/share/fonts/truetype/wqy/wqy-microhei.ttc \
            /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf; do
  [ -f "$font" ] || continue
  [ -e "$fonts/$(basename "$font")" ] || ln -s "$font" "$fonts/"
done
# A REG_MULTI_SZ of the fallbacks as a REGEDIT4 file gives one: hex(7), bytes.
links=$(printf '%s\0' "${fallbacks[@]}" | od -An -tx1 -v |
        tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /,/g')
links="${links:+$links,}00,00"

hex_dpi=$(printf '%08x' "$dpi")
new=$prefix/.sverkol-settings.new
cat >"$new" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="$managed"

[HKEY_CURRENT_USER\\Control Panel\\Desktop]
"LogPixels"=dword:$hex_dpi

[HKEY_CURRENT_CONFIG\\Software\\Fonts]
"LogPixels"=dword:$hex_dpi

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
"Arial"="Liberation Sans"
"Arial,204"="Liberation Sans,204"
"Arial CYR,204"="Liberation Sans,204"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]
"DejaVu Sans"=hex(7):$links
EOF
stamp=$prefix/.sverkol-settings.reg
if cmp -s "$new" "$stamp"; then
  rm -f "$new"
else
  wine regedit /S "$(winepath -w "$new")" >/dev/null 2>&1
  wineserver -w
  mv "$new" "$stamp"
fi
exit 0
