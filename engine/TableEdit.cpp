#include "engine/TableEdit.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/ShellChecks.h"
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

void RemoveFileEntries(std::uint32_t first, std::uint32_t count) {
  const auto [begin, end] = Run(first, count);
  if (begin == end) return;
  FileTable.erase(begin, end);
  EntryFacts.Renumber();
}

void RemoveFileEntries(const TRowSet& rows) {
  DropFileEntries(rows, [](const TFileEntry&) { return false; });
}

void DropFileEntries(std::uint32_t first, std::uint32_t count,
                     const std::function<bool(const TFileEntry&)>& keep) {
  const auto [begin, end] = Run(first, count);
  // remove_if keeps the kept entries in their order and closes up once.
  const auto kept = std::remove_if(begin, end, [&](const TFileEntry& e) { return !keep(e); });
  if (kept == end) return;
  FileTable.erase(kept, end);
  EntryFacts.Renumber();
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
  if (to == FileTable.size()) return;
  FileTable.resize(to);
  EntryFacts.Renumber();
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
    if (!mayExist) return false;
    platform::RealPath path;
    if (FileEntryPathFault(entry, path) == TPathFault::NotAsItReads) return true;
    return platform::FileExists(path);
  });
}
