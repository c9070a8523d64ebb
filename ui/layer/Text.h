// The window layer's texts.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// Texts: UTF-8 (our own) and ANSI code page (names from the tables) to and
// from the UTF-16 that the W API takes. The ANSI ones are the platform's:
// FromAnsi gives "" for no valid text of the code page, ToAnsi "" for a
// text the code page can't hold exactly.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view text);
std::wstring FromAnsi(std::string_view ansi);
std::string ToAnsi(std::wstring_view text);

}  // namespace ui
