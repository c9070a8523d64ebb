// The console program's system services on Windows.
#include "platform/Console.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/Platform.h"

namespace platform {

namespace {

std::atomic<bool>* stopFlag = nullptr;

std::wstring Widen(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

// False when not all of the text could be written.
bool Write(DWORD which, std::string_view utf8) {
  if (utf8.empty()) return true;
  const HANDLE h = GetStdHandle(which);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  if (IsConsole(h)) {
    const std::wstring wide = Widen(utf8, CP_UTF8);
    std::size_t at = 0;
    while (at < wide.size()) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
      if (!WriteConsoleW(h, wide.data() + at, want, &put, nullptr) || put == 0) return false;
      at += put;
    }
    return true;
  }
  while (!utf8.empty()) {
    DWORD put = 0;
    if (!WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &put, nullptr) || put == 0)
      return false;
    utf8.remove_prefix(put);
  }
  return true;
}

std::atomic<bool> stopPressed{false};

BOOL WINAPI StopHandler(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (stopPressed.exchange(true)) return FALSE;  // the second time: end now
  if (stopFlag) *stopFlag = true;
  return TRUE;
}

}  // namespace

TSystemConsole::TSystemConsole() : errIsTerminal_(IsConsole(GetStdHandle(STD_ERROR_HANDLE))) {}

void TSystemConsole::Flush() {
  if (!outFailed_ && !Write(STD_OUTPUT_HANDLE, buffer_)) {
    outFailed_ = true;
    const DWORD error = GetLastError();
    outClosed_ = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
  }
  buffer_.clear();
}

void TSystemConsole::Err(std::string_view utf8) { Write(STD_ERROR_HANDLE, utf8); }

std::string AnsiToUtf8(std::string_view ansi) {
  std::wstring wide;
  if (!platform::FromAnsi(ansi, wide)) return {};
  return platform::ToUtf8(wide);
}

std::string AbsoluteFolder(const std::string& folder) {
  if (folder.empty()) return {};
  const DWORD n = GetFullPathNameA(folder.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::string path(n, '\0');
  const DWORD got = GetFullPathNameA(folder.c_str(), n, path.data(), nullptr);
  if (got == 0 || got >= n) return {};
  path.resize(got);
  if (path.back() != '\\') path += '\\';
  return path;
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ProgramArguments(int, char**, std::vector<std::string>& args, std::string& bad) {
  // The 8-bit arguments Windows makes replace each character the code page
  // lacks by a similar one or "?": "Café" would name a folder "Cafe".
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return false;
  bool ok = true;
  for (int i = 1; i < count && ok; ++i) {
    std::string ansi;
    if (!platform::ToAnsiExact(wide[i], ansi)) {
      ansi = platform::HoldablePath(wide[i], std::wstring_view(wide[i]).size() * 4);
      if (ansi.empty()) {
        bad = platform::ToUtf8(wide[i]);
        ok = false;
      }
    }
    args.push_back(std::move(ansi));
  }
  LocalFree(wide);
  return ok;
}

std::string OnDiskSpelling(const std::string& folder) {
  // The root part: "C:\" or "\\server\share\".
  std::string result;
  std::size_t at = 0;
  if (folder.size() >= 3 && folder[1] == ':' && folder[2] == '\\') {
    result = folder.substr(0, 3);
    if (result[0] >= 'a' && result[0] <= 'z') result[0] = static_cast<char>(result[0] - 'a' + 'A');
    at = 3;
  } else if (folder.rfind("\\\\", 0) == 0) {
    std::size_t end = folder.find('\\', 2);
    if (end != std::string::npos) end = folder.find('\\', end + 1);
    if (end == std::string::npos) return folder;
    result = folder.substr(0, end + 1);
    at = end + 1;
  } else {
    return folder;
  }
  while (at < folder.size()) {
    std::size_t end = folder.find('\\', at);
    if (end == std::string::npos) end = folder.size();
    std::string name = folder.substr(at, end - at);
    if (!name.empty() && name.find_first_of("*?") == std::string::npos) {
      WIN32_FIND_DATAW data;
      std::wstring wide;
      platform::FromAnsi(result + name, wide);
      const HANDLE find = FindFirstFileW(wide.c_str(), &data);
      if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        // Only the letter case is taken from the disk, and only from a name
        // the code page holds exactly: a short name stays short, since the
        // long one could make the path too long to scan or not be holdable.
        std::string onDisk;
        if (platform::ToAnsiExact(data.cFileName, onDisk) &&
            platform::CompareTextIgnoreCase(onDisk, name) == 0)
          name = onDisk;
      }
    }
    (result += name) += '\\';
    at = end + 1;
  }
  return result;
}

std::string ShortFolderPath(const std::string& folder) {
  const DWORD n = GetShortPathNameA(folder.c_str(), nullptr, 0);
  if (n == 0) return folder;
  std::string path(n, '\0');
  const DWORD got = GetShortPathNameA(folder.c_str(), path.data(), n);
  if (got == 0 || got >= n) return folder;
  path.resize(got);
  if (path.back() != '\\') path += '\\';
  return path;
}

void InstallStopHandler(std::atomic<bool>& stop) {
  stopFlag = &stop;
  stopPressed = false;
  SetConsoleCtrlHandler(StopHandler, TRUE);
}

void RemoveStopHandler() { SetConsoleCtrlHandler(StopHandler, FALSE); }

}  // namespace platform
