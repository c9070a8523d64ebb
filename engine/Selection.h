// Rules that choose rows of FileTable for the commands on a selection, and
// the figures of what a result holds (engine/TableEdit edits the rows).
// Rules work by Group whatever the order the table is sorted in;
// a row of group 0 is a group of its own. No rule selects every row of a
// group, and so never the only row of one.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RowSet.h"
#include "engine/Shared.h"

// Which row of each group the rules "all but one" keep unselected; ties go
// to the first in table order.
enum class TKeepRule {
  First,     // the first row in table order
  Oldest,    // the least Time (as a signed 32-bit integer)
  Newest,    // the greatest Time
  Shortest,  // the shortest real path (RealFilePath, its names in their long forms), in characters
};

// Each row's group as a dense number (0, 1, 2 … in the order of the
// group's first row), so that figures per group live in plain arrays; a
// row of group 0 is kAlone, a group of its own.
struct TGroupSlots {
  static constexpr std::uint32_t kAlone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> OfRow;  // by FileTable index
  std::uint32_t Count = 0;
};
TGroupSlots GroupSlots();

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
// ContentCompared: whether the groups were found with the content
// criterion; without it the bytes are those of files alike by name or size
// only, which need not be copies, and no text calls them "лишних".
struct TResultSummary {
  std::uint64_t Groups = 0;
  std::uint64_t Rows = 0;
  std::uint64_t BytesToFree = 0;
  bool ContentCompared = true;
};
TResultSummary SummarizeResult();
// The bytes of the selected rows' files.
std::uint64_t SelectedBytes(const TRowSet& selected);

// What the groups of criteria are alike in where their content was not
// compared (UTF-8): "по имени и размеру", "по имени", "по размеру", or ""
// for no criterion at all; "" too where the content was compared.
std::string_view AlikeByText(const TMatchCriteria& criteria);
// The warning that the files of such groups need not be copies (UTF-8, a
// sentence without its final full stop): "" where the content was compared.
std::string ContentNotComparedText(const TMatchCriteria& criteria);
