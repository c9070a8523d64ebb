#include "engine/TableEdit.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>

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

bool FolderPathMayBeCut(const TFileEntry& entry) {
  if (FileIdentityOf(entry).Known()) return false;
  for (std::int32_t i = entry.FolderIndex; i != 0; i = FolderTable[static_cast<std::size_t>(i)].ParentIndex) {
    if (FolderTable[static_cast<std::size_t>(i)].Name.Length == TShortName::kMaxLength) return true;
  }
  return false;
}

bool FileEntryPathMayBeCut(const TFileEntry& entry) {
  if (FileIdentityOf(entry).Known()) return false;
  return entry.Name.Length == TShortName::kMaxLength || FolderPathMayBeCut(entry);
}

TDeleteCheck CheckBeforeDelete(const TFileEntry& entry, const std::string& path) {
  if (path.find_first_of("?*") != std::string::npos || !platform::FileExists(path))
    return TDeleteCheck::NoFile;
  if (FileEntryPathMayBeCut(entry)) return TDeleteCheck::Refuse;
  const platform::FileIdentity listed = FileIdentityOf(entry);
  platform::FileIdentity now;
  if (listed.Known() && !(platform::GetFileIdentity(path, now) && now == listed))
    return TDeleteCheck::Refuse;
  return TDeleteCheck::Delete;
}

std::vector<bool> PathsNamedTwice(std::uint32_t first, std::uint32_t count) {
  const std::size_t begin = std::min<std::size_t>(first, FileTable.size());
  const std::size_t end = std::min<std::size_t>(begin + count, FileTable.size());
  std::vector<bool> twice(count, false);
  if (begin == end) return twice;
  // Two paths can be the same only when their folders' paths are and their
  // names have the same length (a letter and its other case take the same
  // room), so only entries of such folders and names are keyed whole.
  std::unordered_map<std::string, std::vector<std::size_t>> selected;  // path key -> entries
  std::unordered_set<std::string> folderKeys;
  std::bitset<TShortName::kMaxLength + 1> lengths;
  for (std::size_t i = begin; i < end; ++i) {
    const TFileEntry& e = FileTable[i];
    selected[platform::PathKey(FileEntryPath(e))].push_back(i);
    folderKeys.insert(platform::PathKey(BuildFolderPath(e.FolderIndex)));
    lengths.set(e.Name.Length);
  }
  std::vector<bool> folderMay(FolderTable.size(), false);
  for (std::size_t f = 1; f < FolderTable.size(); ++f)
    folderMay[f] = folderKeys.count(platform::PathKey(BuildFolderPath(static_cast<std::int32_t>(f)))) != 0;
  for (std::size_t j = 0; j < FileTable.size(); ++j) {
    const TFileEntry& e = FileTable[j];
    if (!lengths.test(e.Name.Length) || !folderMay[static_cast<std::size_t>(e.FolderIndex)]) continue;
    const auto found = selected.find(platform::PathKey(FileEntryPath(e)));
    if (found == selected.end()) continue;
    for (const std::size_t i : found->second)
      if (i != j) twice[i - begin] = true;
  }
  return twice;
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
