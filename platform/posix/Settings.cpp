// Where the settings file lies on Linux and other POSIX systems.
#include "platform/Settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

RealPath SettingsFile() {
  if (SettingsFileSeam != nullptr) return SettingsFileSeam();
  // The XDG base directories: $XDG_CONFIG_HOME where it is a full path,
  // else ~/.config.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    folder = std::string(home) + "/.config";
  }
  if (folder.back() != '/') folder += '/';
  return {folder + "sverkol/settings"};
}

bool MakeFolders(const RealPath& path) {
  const std::string& folder = path.Utf8;
  if (folder.empty()) return false;
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    struct stat st;
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace platform
