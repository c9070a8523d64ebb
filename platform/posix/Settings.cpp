// Where the settings file lies on Linux and other POSIX systems.
#include "platform/Settings.h"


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

}  // namespace platform
