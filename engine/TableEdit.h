// Edits of FileTable that the result window's commands make on a run or a
// set of entries, each in one pass over the table however many they are;
// the facts of the rows gone go with them (EntryFacts.Renumber).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/RowSet.h"
#include "engine/Shared.h"

// Removes count entries starting at first, as count calls of
// DeleteFileEntry(first) would: the entries after the run close up, a run
// reaching past the end stops there, and a first past the end removes
// nothing.
void RemoveFileEntries(std::uint32_t first, std::uint32_t count);
// Removes the entries of rows; the others close up in their order.
void RemoveFileEntries(const TRowSet& rows);

// Walks count entries starting at first, keeping an entry when keep(entry)
// holds and removing it otherwise; the next entry moves into a removed one's
// place and is the next looked at. So the count entries first, first + 1, …
// of the table as it was are each looked at once (fewer when the table
// ends before), the others are left alone, and the order never changes.
void DropFileEntries(std::uint32_t first, std::uint32_t count,
                     const std::function<bool(const TFileEntry&)>& keep);
// The same for the entries of rows, each looked at once in table order;
// every other entry stays, and the order never changes.
void DropFileEntries(const TRowSet& rows, const std::function<bool(const TFileEntry&)>& keep);

// DropFileEntries keeping the entries whose file exists at RealFilePath,
// and those whose path the system would read as another's (FileEntryPath-
// Fault gives NotAsItReads: whether their file is there can't be told by
// that path).
// With maybeThere, an entry whose flag (one per entry of the run) is false
// is known to name no file and goes without a test.
void DropMissingFileEntries(std::uint32_t first, std::uint32_t count,
                            const std::vector<bool>* maybeThere = nullptr);
// The same for the entries of rows (maybeThere: one flag per row of rows).
void DropMissingFileEntries(const TRowSet& rows, const std::vector<bool>* maybeThere = nullptr);
