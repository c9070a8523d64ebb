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

TRowSet RowRun(std::uint32_t first, std::uint32_t count) {
  const std::size_t begin = std::min<std::size_t>(first, FileTable.size());
  const std::size_t end = std::min<std::size_t>(begin + count, FileTable.size());
  TRowSet rows(end - begin);
  for (std::size_t i = begin; i < end; ++i) rows[i - begin] = static_cast<std::uint32_t>(i);
  return rows;
}

std::vector<bool> PathsNamedTwice(std::uint32_t first, std::uint32_t count) {
  std::vector<bool> twice = PathsNamedTwice(RowRun(first, count));
  twice.resize(count, false);
  return twice;
}

std::vector<bool> PathsNamedTwice(const TRowSet& rows) {
  std::vector<bool> twice(rows.size(), false);
  // Two paths can be the same only when their folders' paths are and their
  // names have the same length (a letter and its other case take the same
  // room), so only entries of such folders and names are keyed whole.
  std::unordered_map<std::string, std::vector<std::size_t>> selected;  // path key -> rows' places
  std::unordered_set<std::string> folderKeys;
  std::bitset<TShortName::kMaxLength + 1> lengths;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] >= FileTable.size()) break;
    const TFileEntry& e = FileTable[rows[k]];
    selected[platform::PathKey(FileEntryPath(e))].push_back(k);
    folderKeys.insert(platform::PathKey(BuildFolderPath(e.FolderIndex)));
    lengths.set(e.Name.Length);
  }
  if (selected.empty()) return twice;
  std::vector<bool> folderMay(FolderTable.size(), false);
  for (std::size_t f = 1; f < FolderTable.size(); ++f)
    folderMay[f] = folderKeys.count(platform::PathKey(BuildFolderPath(static_cast<std::int32_t>(f)))) != 0;
  for (std::size_t j = 0; j < FileTable.size(); ++j) {
    const TFileEntry& e = FileTable[j];
    if (!lengths.test(e.Name.Length) || !folderMay[static_cast<std::size_t>(e.FolderIndex)]) continue;
    const auto found = selected.find(platform::PathKey(FileEntryPath(e)));
    if (found == selected.end()) continue;
    for (const std::size_t k : found->second)
      if (rows[k] != j) twice[k] = true;
  }
  return twice;
}

void RemoveFileEntries(std::uint32_t first, std::uint32_t count) {
  const auto [begin, end] = Run(first, count);
  FileTable.erase(begin, end);
}

void RemoveFileEntries(const TRowSet& rows) {
  DropFileEntries(rows, [](const TFileEntry&) { return false; });
}

void DropFileEntries(std::uint32_t first, std::uint32_t count,
                     const std::function<bool(const TFileEntry&)>& keep) {
  const auto [begin, end] = Run(first, count);
  // remove_if keeps the kept entries in their order and closes up once.
  const auto kept = std::remove_if(begin, end, [&](const TFileEntry& e) { return !keep(e); });
  FileTable.erase(kept, end);
}

void DropFileEntries(const TRowSet& rows, const std::function<bool(const TFileEntry&)>& keep) {
  if (rows.empty() || rows.front() >= FileTable.size()) return;
  // One pass from the first row: the entries kept move down over the gaps.
  std::size_t to = rows.front();
  std::size_t k = 0;
  for (std::size_t from = rows.front(); from < FileTable.size(); ++from) {
    const bool inSet = k < rows.size() && rows[k] == from;
    if (inSet) ++k;
    if (inSet && !keep(FileTable[from])) continue;
    if (to != from) FileTable[to] = FileTable[from];
    ++to;
  }
  FileTable.resize(to);
}

void DropMissingFileEntries(std::uint32_t first, std::uint32_t count,
                            const std::vector<bool>* maybeThere) {
  DropMissingFileEntries(RowRun(first, count), maybeThere);
}

void DropMissingFileEntries(const TRowSet& rows, const std::vector<bool>* maybeThere) {
  std::size_t k = 0;  // DropFileEntries looks at the rows in order
  DropFileEntries(rows, [&](const TFileEntry& entry) {
    const bool mayExist = maybeThere == nullptr || (*maybeThere)[k];
    ++k;
    return mayExist && platform::FileExists(FileEntryPath(entry));
  });
}
