// Conversions between the tables' 8-bit names (ANSI code page) and the
// windows' UTF-16 texts.
#pragma once

#include <string>
#include <string_view>

std::wstring AnsiToWide(std::string_view text);
// Writes text into buffer, cut to fit capacity characters with the NUL.
void AnsiToWide(std::string_view text, wchar_t* buffer, int capacity);
// A UTF-16 text in the ANSI code page; characters the code page lacks
// become "?", which names no file.
std::string WideToAnsi(std::wstring_view text);
