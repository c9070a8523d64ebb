#include "engine/TableEdit.h"

#include <algorithm>
#include <cstddef>

#include "platform/Platform.h"

namespace {
// The part [first, first + count) of FileTable that exists, as iterators.
std::pair<std::vector<TFileEntry>::iterator, std::vector<TFileEntry>::iterator> Run(
    std::uint32_t first, std::uint32_t count) {
  const std::size_t size = FileTable.size();
  const std::size_t begin = std::min<std::size_t>(first, size);
  const std::size_t end = std::min<std::size_t>(begin + count, size);
  return {FileTable.begin() + static_cast<std::ptrdiff_t>(begin),
          FileTable.begin() + static_cast<std::ptrdiff_t>(end)};
}
}  // namespace

std::string FileEntryPath(const TFileEntry& entry) {
  std::string path = BuildFolderPath(entry.FolderIndex);
  path += entry.Name.View();
  return path;
}

void RemoveFileEntries(std::uint32_t first, std::uint32_t count) {
  const auto [begin, end] = Run(first, count);
  FileTable.erase(begin, end);
}

void DropFileEntries(std::uint32_t first, std::uint32_t count,
                     const std::function<bool(const TFileEntry&)>& keep) {
  const auto [begin, end] = Run(first, count);
  // remove_if keeps the kept entries in their order and closes up once.
  const auto kept = std::remove_if(begin, end, [&](const TFileEntry& e) { return !keep(e); });
  FileTable.erase(kept, end);
}

void DropMissingFileEntries(std::uint32_t first, std::uint32_t count,
                            const std::vector<bool>* maybeThere) {
  std::size_t k = 0;  // DropFileEntries looks at the run's entries in order
  DropFileEntries(first, count, [&](const TFileEntry& entry) {
    const bool mayExist = maybeThere == nullptr || (*maybeThere)[k];
    ++k;
    return mayExist && platform::FileExists(FileEntryPath(entry));
  });
}
