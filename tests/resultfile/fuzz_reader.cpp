// libFuzzer target: any bytes given to the reader either fail or give
// tables whose indices and names every later use can rely on.
#include <cstdint>
#include <cstdlib>

#include "resultfile/ResultFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TResultTables t;
  if (!ReadResultBytes(data, size, t).Ok()) return 0;
  for (std::size_t i = 1; i < t.Folders.size(); ++i) {
    const TFolderEntry& f = t.Folders[i];
    if (f.ParentIndex < 0 || static_cast<std::size_t>(f.ParentIndex) >= i) std::abort();
    if (f.Name.Length > TShortName::kMaxLength) std::abort();
  }
  for (const TFileEntry& f : t.Files) {
    if (f.FolderIndex < 1 || static_cast<std::size_t>(f.FolderIndex) >= t.Folders.size())
      std::abort();
    if (f.Name.Length > TShortName::kMaxLength) std::abort();
  }
  return 0;
}
