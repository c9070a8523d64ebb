#include "engine/Shared.h"

#include <algorithm>
#include <cstring>

#include "platform/Platform.h"

std::vector<TFolderEntry> FolderTable;
std::vector<TFileEntry> FileTable;
TMatchCriteria MatchCriteria;
bool ScanSubfolders = true;

void TShortName::Assign(std::string_view text) {
  const std::size_t n = std::min(text.size(), kMaxLength);
  Length = static_cast<std::uint8_t>(n);
  std::memcpy(Chars, text.data(), n);
  std::memset(Chars + n, 0, kMaxLength - n);
}

std::string BuildFolderPath(std::int32_t index) {
  std::string result;
  while (index != 0) {
    const TFolderEntry& folder = FolderTable[static_cast<std::size_t>(index)];
    std::string part(folder.Name.View());
    part += platform::kPathSeparator;
    result.insert(0, part);
    index = folder.ParentIndex;
  }
  return result;
}

void DeleteFileEntry(std::uint32_t index) {
  if (index >= FileTable.size()) return;
  FileTable.erase(FileTable.begin() + index);
}
