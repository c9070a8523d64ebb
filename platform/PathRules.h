// What a path must be before the shell is given it, as plain string rules
// that both builds compile (so the Windows rules are tested on Linux too).
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The longest path the system holds, in characters.
inline constexpr std::size_t kMaxPathLength = 32767;

// Whether Windows would take a path ending in this name for another entry:
// its path parsing drops a final dot or space (so "name." opens "name") and
// takes the device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$,
// CONOUT$; with or without an extension, in any letter case) for devices.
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
  if (base.size() == 4 && base[3] >= Char('1') && base[3] <= Char('9')) {
    const char digit = static_cast<char>(base[3]);
    const char com[] = {'C', 'O', 'M', digit}, lpt[] = {'L', 'P', 'T', digit};
    if (is(std::string_view(com, 4)) || is(std::string_view(lpt, 4))) return true;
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

// Whether the shell of Windows takes path (8-bit) as the one file or folder
// it spells: fully qualified (a drive letter, a colon and a backslash, or
// \\server\share\), every name after that one IsWindowsEntryName takes, a
// final backslash only after the last, and at most kMaxPathLength long.
inline bool IsWindowsShellPath(std::string_view path) {
  if (path.size() > kMaxPathLength) return false;
  std::size_t at = 0;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && path[2] == '\\') {
    at = 3;
  } else if (path.substr(0, 2) == "\\\\") {
    // \\server\share\: two names, each as a folder's would be.
    at = 2;
    for (int part = 0; part < 2; ++part) {
      const std::size_t end = path.find('\\', at);
      if (end == std::string_view::npos || !IsWindowsEntryName(path.substr(at, end - at))) return false;
      at = end + 1;
    }
  } else {
    return false;  // relative: the shell would take it from its working folder
  }
  while (at < path.size()) {
    std::size_t end = path.find('\\', at);
    if (end == std::string_view::npos) end = path.size();
    if (!IsWindowsEntryName(path.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

// The same on Linux: absolute, no empty name but after a final "/", no "."
// or "..", at most kMaxPathLength long.
inline bool IsPosixShellPath(std::string_view path) {
  if (path.empty() || path[0] != '/' || path.size() > kMaxPathLength) return false;
  std::size_t at = 1;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return false;
    at = end + 1;
  }
  return true;
}

// The rule of the system the program runs on.
inline bool IsShellPath(std::string_view path) {
#ifdef _WIN32
  return IsWindowsShellPath(path);
#else
  return IsPosixShellPath(path);
#endif
}

}  // namespace platform
