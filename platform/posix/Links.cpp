#include "platform/Links.h"

#include <sys/stat.h>

#include <string>

namespace platform {

bool (*LinkSeam)(std::string_view name) = nullptr;

bool IsLinkEntry(const RealPath& path) {
  std::string p = path.Utf8;
  while (p.size() > 1 && p.back() == kPathSeparator) p.pop_back();
  if (p.empty()) return false;
  if (LinkSeam != nullptr && LinkSeam(std::string_view(p).substr(p.find_last_of(kPathSeparator) + 1))) return true;
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace platform
