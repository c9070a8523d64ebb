// Edits of FileTable that the result window's commands make on a set of
// entries (a run of them too: RowRun), each in one pass over the table
// however many they are; the facts of the rows gone go with them
// (EntryFacts.Renumber).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/RowSet.h"
#include "engine/Shared.h"

// Removes the entries of rows; the others close up in their order. For a
// run, as that many calls of DeleteFileEntry(first) would: the entries
// after it close up, a run reaching past the end stops there.
void RemoveFileEntries(const TRowSet& rows);

// Looks at the entries of rows once each, in table order, keeping an entry
// when keep(entry) holds and removing it otherwise; every other entry stays,
// and the order never changes. For a run, as the walk that steps to the next
// entry after a kept one and looks at the entry moved into a removed one's
// place would.
void DropFileEntries(const TRowSet& rows, const std::function<bool(const TFileEntry&)>& keep);

// DropFileEntries keeping the entries whose file exists at RealFilePath,
// and those whose path alone is at fault so that no file may be asked for
// at it (FileEntryPathFault: a pattern on Windows, a relative path, a name
// the system reads as another: whether their file is there can't be told by
// that path). With maybeThere (one flag per row of rows), an entry whose
// flag is false is known to name no file and goes without a test. Gives
// for each row of rows whether it stayed.
std::vector<bool> DropMissingFileEntries(const TRowSet& rows, const std::vector<bool>* maybeThere = nullptr);
