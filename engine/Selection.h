// Rules that choose rows of FileTable for the commands on a selection, and
// the figures of what a result holds (engine/TableEdit edits the rows).
// Rules work by Group whatever the order the table is sorted in;
// a row of group 0 is a group of its own. No rule selects every row of a
// group, and so never the only row of one.
#pragma once

#include <cstdint>
#include <string>

#include "engine/RowSet.h"
#include "engine/Shared.h"

// Which row of each group the rules "all but one" keep unselected; ties go
// to the first in table order.
enum class TKeepRule {
  First,     // the first row in table order
  Oldest,    // the least Time (as a signed 32-bit integer)
  Newest,    // the greatest Time
  Shortest,  // the shortest full path (folder path and name)
};

TRowSet SelectAll();
// Every row not in selected.
TRowSet InvertSelection(const TRowSet& selected);
// In each group of two or more rows, every row but the one rule keeps.
TRowSet SelectAllButOne(TKeepRule rule);
// The rows whose file lies in folder (a full path, with or without its
// final separator) or below it, its path and the rows' compared as the file
// system compares names, every name in its long form (so the folder's short
// 8.3 form, or its path in another letter case on Windows, selects the same
// rows); in a group whose every row lies there, the first in table order
// stays unselected.
TRowSet SelectUnderFolder(const platform::RealPath& folder);
// In each group that has a row under folder (as above), every row outside
// it; a group with no row there gets none.
TRowSet SelectKeepFolder(const platform::RealPath& folder);
// Every row whose file lies in folder or below it (as above), whatever its
// group.
TRowSet RowsUnderFolder(const platform::RealPath& folder);

// The groups that would keep no row in the table if the rows of selected
// went: a group every row of which is in selected (a row of group 0 alone).
std::uint32_t GroupsLeftWithoutCopy(const TRowSet& selected);

// What a result holds: its groups of duplicates (non-zero Group values that
// two rows or more still share: a group that removals left with one row
// holds no duplicate any more), its rows, and the bytes that deleting all
// but one row of each group would free (each group's bytes less its
// largest file's); sizes are EntryFacts.Size.
struct TResultSummary {
  std::uint64_t Groups = 0;
  std::uint64_t Rows = 0;
  std::uint64_t BytesToFree = 0;
};
TResultSummary SummarizeResult();
// The bytes of the selected rows' files.
std::uint64_t SelectedBytes(const TRowSet& selected);
