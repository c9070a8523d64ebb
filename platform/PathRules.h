// What a path must be before the shell is given it, as plain string rules
// that both builds compile (so the Windows rules are tested on Linux too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace platform {

// The longest path the system holds, in characters.
inline constexpr std::size_t kMaxPathLength = 32767;

// Whether Windows would take a path ending in this name for another entry:
// its path parsing drops a final dot or space (so "name." opens "name") and
// takes the device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, COM and LPT
// with a superscript 1, 2 or 3, CONIN$, CONOUT$; with or without an
// extension, in any letter case) for devices. An 8-bit name is taken as
// UTF-8 for the superscripts (U+00B9, U+00B2, U+00B3), a wide one as UTF-16.
template <typename Char>
bool NameWindowsRewrites(std::basic_string_view<Char> name) {
  if (name.empty()) return false;
  if (name.back() == Char('.') || name.back() == Char(' ')) return true;
  std::basic_string_view<Char> base = name.substr(0, name.find(Char('.')));
  while (!base.empty() && base.back() == Char(' ')) base.remove_suffix(1);
  const auto is = [&](std::string_view device) {
    if (base.size() != device.size()) return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
      Char c = base[i];
      if (c >= Char('a') && c <= Char('z')) c = static_cast<Char>(c - Char('a') + Char('A'));
      if (c != static_cast<Char>(device[i])) return false;
    }
    return true;
  };
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (is(device)) return true;
  // COM and LPT with one digit after them: 1 to 9, or a superscript 1 to 3.
  const auto superscript = [](std::basic_string_view<Char> digit) {
    const auto unit = [](Char c) { return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c)); };
    const auto oneOf = [](std::uint32_t c) { return c == 0xB9 || c == 0xB2 || c == 0xB3; };
    if constexpr (sizeof(Char) == 1)
      return digit.size() == 2 && unit(digit[0]) == 0xC2 && oneOf(unit(digit[1]));
    else
      return digit.size() == 1 && oneOf(unit(digit[0]));
  };
  if (base.size() < 4) return false;
  const std::basic_string_view<Char> digit = base.substr(3);
  if ((digit.size() == 1 && digit[0] >= Char('1') && digit[0] <= Char('9')) || superscript(digit)) {
    base = base.substr(0, 3);
    return is("COM") || is("LPT");
  }
  return false;
}

// Whether a name inside a folder reaches, on Windows, the entry of that name
// and only it: not empty, "." or "..", no character a Windows name can't
// hold (controls, < > : " / \ | ? *), and nothing Windows rewrites.
inline bool IsWindowsEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 32) return false;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
  }
  return !NameWindowsRewrites(name);
}

// What keeps a path from naming, as it reads, the one file or folder it
// spells; Sound when nothing does.
enum class TPathForm {
  Sound,
  NotFull,        // not fully qualified: it would be taken from a working folder
  NameNotAsRead,  // a name the system would read as another, or can't hold
  TooLong,        // longer than the system holds (kMaxPathLength)
};

// How the shell of Windows takes path (8-bit, as UTF-8 or the code page):
// Sound when fully qualified (a drive letter, a colon and a backslash, or
// \\server\share\), every name after that one IsWindowsEntryName takes, a
// final backslash only after the last, and at most kMaxPathLength long.
inline TPathForm WindowsPathForm(std::string_view path) {
  std::size_t at = 0;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && path[2] == '\\') {
    at = 3;
  } else if (path.substr(0, 2) == "\\\\") {
    // \\server\share\: two names, each as a folder's would be.
    at = 2;
    for (int part = 0; part < 2; ++part) {
      const std::size_t end = path.find('\\', at);
      if (end == std::string_view::npos) return TPathForm::NotFull;
      if (!IsWindowsEntryName(path.substr(at, end - at))) return TPathForm::NameNotAsRead;
      at = end + 1;
    }
  } else {
    return TPathForm::NotFull;  // relative: the shell would take it from its working folder
  }
  if (path.size() > kMaxPathLength) return TPathForm::TooLong;
  while (at < path.size()) {
    std::size_t end = path.find('\\', at);
    if (end == std::string_view::npos) end = path.size();
    if (!IsWindowsEntryName(path.substr(at, end - at))) return TPathForm::NameNotAsRead;
    at = end + 1;
  }
  return TPathForm::Sound;
}
inline bool IsWindowsShellPath(std::string_view path) { return WindowsPathForm(path) == TPathForm::Sound; }

// The same on Linux: Sound when absolute, no empty name but after a final
// "/", no "." or "..", at most kMaxPathLength long.
inline TPathForm PosixPathForm(std::string_view path) {
  if (path.empty() || path[0] != '/') return TPathForm::NotFull;
  if (path.size() > kMaxPathLength) return TPathForm::TooLong;
  std::size_t at = 1;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return TPathForm::NameNotAsRead;
    at = end + 1;
  }
  return TPathForm::Sound;
}
inline bool IsPosixShellPath(std::string_view path) { return PosixPathForm(path) == TPathForm::Sound; }

// The rule of the system the program runs on.
inline TPathForm PathForm(std::string_view path) {
#ifdef _WIN32
  return WindowsPathForm(path);
#else
  return PosixPathForm(path);
#endif
}
inline bool IsShellPath(std::string_view path) { return PathForm(path) == TPathForm::Sound; }

}  // namespace platform
