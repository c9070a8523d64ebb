// The window layer's fonts.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// A font by face, character height (without internal leading) in pixels at
// 96 DPI, weight and character set.
struct TFontSpec {
  std::wstring Face = L"MS Sans Serif";
  int Pixels = 11;
  bool Bold = false;
  BYTE CharSet = DEFAULT_CHARSET;
};
// The forms' own font: "MS Sans Serif" at 11 pixels.
TFontSpec DefaultFontSpec(bool bold = false);
// The font of the spec at a DPI. Made once per kind and kept for the whole
// run.
HFONT GetFont(const TFontSpec& spec, UINT dpi);

}  // namespace ui
