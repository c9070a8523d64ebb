// Where the settings file lies on Windows: the user's roaming application
// data, as the system names it.
#include "platform/Settings.h"

#include <windows.h>
#include <shlobj.h>

namespace platform {

RealPath SettingsFile() {
  if (SettingsFileSeam != nullptr) return SettingsFileSeam();
  wchar_t data[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data) != S_OK || data[0] == 0)
    return {};
  std::wstring folder = data;
  if (folder.back() != L'\\') folder += L'\\';
  return {ToUtf8(folder + L"Сверкол\\settings.txt")};
}

bool MakeFolders(const RealPath& path) {
  const std::wstring folder = FromUtf8(path.Utf8);
  if (folder.empty()) return false;
  // Each folder from the first below the drive's root (or the share) on.
  std::size_t first = 3;
  if (folder.starts_with(L"\\\\")) {
    first = folder.find(L'\\', 2);
    if (first != std::wstring::npos) first = folder.find(L'\\', first + 1);
    if (first == std::wstring::npos) return false;
    ++first;
  }
  for (std::size_t at = first; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != L'\\' && folder[at] != L'/') continue;
    const RealPath part{ToUtf8(folder.substr(0, at))};
    const DWORD attributes = GetFileAttributesW(SystemPath(part).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
      continue;
    }
    if (!CreateDirectoryW(SystemPath(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

}  // namespace platform
