#include "platform/Links.h"

#include <windows.h>

namespace platform {

bool (*LinkSeam)(std::string_view name) = nullptr;

bool IsLinkEntry(const RealPath& path) {
  std::string_view p = path.Utf8;
  while (p.size() > 3 && p.back() == kPathSeparator) p.remove_suffix(1);  // a folder's, but a drive's root
  if (p.empty() || p.find_first_of("?*") != std::string_view::npos) return false;
  if (LinkSeam != nullptr && LinkSeam(p.substr(p.find_last_of(kPathSeparator) + 1))) return true;
  // The attributes of the entry itself: the last name's reparse point is
  // not followed.
  const DWORD attributes = GetFileAttributesW(SystemPath(RealPath{std::string(p)}).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace platform
