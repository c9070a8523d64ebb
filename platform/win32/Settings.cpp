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

}  // namespace platform
