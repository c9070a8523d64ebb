// The console program's system services on Windows.
#include "platform/Console.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/FileIo.h"
#include "platform/Platform.h"

#include <string>
#include <vector>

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

std::atomic<bool> stopAsks{false};
std::atomic<bool> asked{false};  // the stop asked for since stop asks went on

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI StopHandler(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // closing: the system's
  if (stopAsks.load() && !asked.exchange(true)) {
    if (stopFlag) *stopFlag = true;
    return TRUE;
  }
  // At once, with a code that says so (the system's own handler ends the
  // program with another, and under Wine with 0, as if all had gone well).
  RemoveTemporaryInWriting();
  ExitProcess(kStopExitCode);
}

}  // namespace

TSystemConsole::TSystemConsole() : errIsTerminal_(IsConsole(GetStdHandle(STD_ERROR_HANDLE))) {}

void TSystemConsole::Flush() {
  if (!outFailed_ && !Write(STD_OUTPUT_HANDLE, buffer_)) {
    outFailed_ = true;
    const DWORD error = GetLastError();
    // Wine gives the last for a Unix pipe whose reader has gone.
    outClosed_ = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
  }
  buffer_.clear();
}

void TSystemConsole::Err(std::string_view utf8) { Write(STD_ERROR_HANDLE, utf8); }

RealPath AbsoluteFolder(const RealPath& folder) {
  if (folder.Utf8.empty()) return {};
  const std::wstring given = FromUtf8(folder.Utf8);
  const DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring path(n, L'\0');
  const DWORD got = GetFullPathNameW(given.c_str(), n, path.data(), nullptr);
  if (got == 0 || got >= n) return {};
  path.resize(got);
  if (path.back() != L'\\') path += L'\\';
  return {ToUtf8(path)};
}

bool FolderExists(const RealPath& path) {
  const DWORD attributes = path.Utf8.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> ProgramArguments(int, char**) {
  // The 8-bit arguments Windows makes replace each character the code page
  // lacks by a similar one or "?": "Café" would name a folder "Cafe".
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(ToUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

RealPath OnDiskSpelling(const RealPath& given) {
  const std::wstring folder = FromUtf8(given.Utf8);
  // The root part: "C:\" or "\\server\share\".
  std::wstring result;
  std::size_t at = 0;
  if (folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\') {
    result = folder.substr(0, 3);
    if (result[0] >= L'a' && result[0] <= L'z') result[0] = static_cast<wchar_t>(result[0] - L'a' + L'A');
    at = 3;
  } else if (folder.rfind(L"\\\\", 0) == 0) {
    std::size_t end = folder.find(L'\\', 2);
    if (end != std::wstring::npos) end = folder.find(L'\\', end + 1);
    if (end == std::wstring::npos) return given;
    result = folder.substr(0, end + 1);
    at = end + 1;
  } else {
    return given;
  }
  while (at < folder.size()) {
    std::size_t end = folder.find(L'\\', at);
    if (end == std::wstring::npos) end = folder.size();
    std::wstring name = folder.substr(at, end - at);
    if (!name.empty() && name.find_first_of(L"*?") == std::wstring::npos) {
      WIN32_FIND_DATAW data;
      const HANDLE find = FindFirstFileW(SystemPath({ToUtf8(result + name)}).c_str(), &data);
      if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        // Only the letter case is taken from the disk: a short name stays
        // short, since the long one could make the path too long to hold.
        if (CompareStringOrdinal(data.cFileName, -1, name.c_str(), -1, TRUE) == CSTR_EQUAL) name = data.cFileName;
      }
    }
    (result += name) += L'\\';
    at = end + 1;
  }
  return {ToUtf8(result)};
}

void InstallStopHandler(std::atomic<bool>& stop) {
  stopFlag = &stop;
  asked = false;
  SetConsoleCtrlHandler(StopHandler, TRUE);
}

void SetStopAsks(bool asks) {
  if (asks) asked = false;
  stopAsks = asks;
}

void RemoveStopHandler() {
  stopAsks = false;
  SetConsoleCtrlHandler(StopHandler, FALSE);
}

}  // namespace platform
