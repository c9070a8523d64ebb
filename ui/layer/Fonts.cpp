#include "ui/layer/Fonts.h"

#include <map>
#include <mutex>
#include <tuple>

#include "ui/layer/Dpi.h"

namespace ui {

TFontSpec DefaultFontSpec(bool bold) {
  TFontSpec spec;
  spec.Bold = bold;
  return spec;
}

HFONT GetFont(const TFontSpec& spec, UINT dpi) {
  static std::mutex lock;
  static std::map<std::tuple<std::wstring, int, bool, BYTE>, HFONT> fonts;
  std::lock_guard<std::mutex> guard(lock);
  const int pixels = ScaleForDpi(spec.Pixels, dpi);
  auto key = std::make_tuple(spec.Face, pixels, spec.Bold, spec.CharSet);
  auto found = fonts.find(key);
  if (found != fonts.end()) return found->second;
  LOGFONTW lf = {};
  lf.lfHeight = -pixels;
  lf.lfWeight = spec.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = spec.CharSet;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  lstrcpynW(lf.lfFaceName, spec.Face.c_str(), LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  fonts.emplace(key, font);
  return font;
}

}  // namespace ui
