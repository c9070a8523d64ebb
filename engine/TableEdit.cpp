#include "engine/TableEdit.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/ShellChecks.h"
#include "platform/Platform.h"

void RemoveFileEntries(const TRowSet& rows) {
  DropFileEntries(rows, [](const TFileEntry&) { return false; });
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

std::vector<bool> DropMissingFileEntries(const TRowSet& rows, const std::vector<bool>* maybeThere) {
  std::vector<bool> stayed(rows.size(), false);
  std::size_t k = 0;  // DropFileEntries looks at the rows in order
  DropFileEntries(rows, [&](const TFileEntry& entry) {
    const std::size_t at = k++;
    if (maybeThere != nullptr && !(*maybeThere)[at]) return false;
    platform::RealPath path;
    stayed[at] = !PathMayBeLookedAt(FileEntryPathFault(entry, path)) || platform::FileExists(path);
    return static_cast<bool>(stayed[at]);
  });
  return stayed;
}
