#include "ui/layer/Text.h"

#include <windows.h>

#include "platform/Platform.h"

namespace ui {

namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  std::wstring result(length, L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length);
  return result;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string result(length, '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length, nullptr, nullptr);
  return result;
}

}  // namespace

std::wstring Widen(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string Narrow(std::wstring_view text) { return FromWide(CP_UTF8, text); }
std::wstring FromAnsi(std::string_view ansi) {
  std::wstring wide;
  platform::FromAnsi(ansi, wide);
  return wide;
}
std::string ToAnsi(std::wstring_view text) {
  std::string ansi;
  return platform::ToAnsiExact(text, ansi) ? ansi : std::string();
}

}  // namespace ui
