// libFuzzer target: any bytes given to the reader either fail or give
// tables whose indices and names every later use can rely on.
#include <cstdint>
#include <cstdlib>

#include "platform/PathRules.h"
#include "platform/Platform.h"
#include "resultfile/ResultFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TResultTables t;
  if (!ReadResultBytes(data, size, t).Ok()) return 0;
  for (std::size_t i = 1; i < t.Folders.size(); ++i) {
    const TFolderEntry& f = t.Folders[i];
    if (f.ParentIndex < 0 || static_cast<std::size_t>(f.ParentIndex) >= i) std::abort();
    if (f.Name.Length > TNameField::kMaxLength) std::abort();
  }
  for (const TFileEntry& f : t.Files) {
    if (f.FolderIndex < 1 || static_cast<std::size_t>(f.FolderIndex) >= t.Folders.size())
      std::abort();
    if (f.Name.Length > TNameField::kMaxLength) std::abort();
  }
  // Own names only of entries that are there, each once, in order: a
  // folder's a name inside its folder, a root's a whole path.
  for (std::size_t i = 0; i < t.Names.Folders.size(); ++i) {
    const std::uint32_t index = t.Names.Folders[i].first;
    if (index == 0 || index >= t.Folders.size()) std::abort();
    if (i > 0 && t.Names.Folders[i - 1].first >= index) std::abort();
    const std::string& name = t.Names.Folders[i].second;
    if (name.empty()) std::abort();
    const bool root = t.Folders[index].ParentIndex == 0;
    if (root ? !platform::IsShellPath(name + platform::kPathSeparator)
             : name.find_first_of(platform::kNotInEntryNames) != std::string::npos)
      std::abort();
  }
  for (std::size_t i = 0; i < t.Names.Files.size(); ++i) {
    if (t.Names.Files[i].first >= t.Files.size()) std::abort();
    if (i > 0 && t.Names.Files[i - 1].first >= t.Names.Files[i].first) std::abort();
    if (t.Names.Files[i].second.empty()) std::abort();
  }
  return 0;
}
