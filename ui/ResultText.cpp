#include "ui/ResultText.h"

#include <windows.h>

std::wstring AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

void AnsiToWide(std::string_view text, wchar_t* buffer, int capacity) {
  if (capacity <= 0) return;
  int n = 0;
  if (!text.empty()) {
    n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), buffer,
                            capacity - 1);
    if (n == 0) {  // too long for the buffer: convert whole, then cut
      const std::wstring wide = AnsiToWide(text);
      n = static_cast<int>(wide.copy(buffer, static_cast<std::size_t>(capacity - 1)));
    }
  }
  buffer[n] = L'\0';
}

std::string WideToAnsi(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                      ansi.data(), n, nullptr, nullptr);
  return ansi;
}
