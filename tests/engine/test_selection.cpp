// The selection rules and the result's figures: each rule on one table of
// groups against its selection written out by hand, the same rules on
// random tables against plain per-row versions of them, and the guard that
// no rule selects every row of a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/Selection.h"
#include "engine/Shared.h"
#include "platform/Platform.h"
#include "tests/support/TempTree.h"
#include "tests/support/Entries.h"

namespace {

const std::string kSep(1, platform::kPathSeparator);

std::int32_t DosTime(unsigned year, unsigned month, unsigned day) {
  return static_cast<std::int32_t>((year - 1980) << 25 | month << 21 | day << 16);
}
const std::int32_t kT1 = DosTime(2001, 1, 1);
const std::int32_t kT2 = DosTime(2010, 6, 15);
const std::int32_t kT3 = DosTime(2020, 12, 31);
// A date of 2044 or later: its high bit set, so as a signed number it is
// less than every earlier one.
const std::int32_t kTHigh = static_cast<std::int32_t>(0x80000000u | 1u << 21 | 1u << 16);

enum : std::int32_t { kRoot = 1, kA, kSub, kDeep, kAB, kB };

// The folders: C:\, C:\A\, C:\A\Sub\, C:\A\Sub\Deep\, C:\AB\ (a name that
// starts with A's) and C:\B\.
void MakeFolders() {
  FolderTable = {FolderEntry(0, ""),      FolderEntry(0, "C:"),     FolderEntry(kRoot, "A"),
                 FolderEntry(kA, "Sub"),  FolderEntry(kSub, "Deep"), FolderEntry(kRoot, "AB"),
                 FolderEntry(kRoot, "B")};
}

// The table as a sort by name leaves it (the names a, b, c … are in table
// order), so groups 1, 2 and 4 are split across it. Every name has five
// characters, so a full path is as long as its folder's path is.
//
//   row name  group folder  time  size  path length
//    0  a       2   Sub     T3    100   14
//    1  b       1   B       T2     10   10
//    2  c       3   AB      T1      7   11   the only row of its group
//    3  d       1   A       T1     10   10
//    4  e       0   A       T1      5   10   in no group
//    5  f       2   Deep    T3    100   19
//    6  g       1   AB      T3     10   11
//    7  h       4   A       T2   1000   10
//    8  i       4   Sub     T1   1000   14
//    9  j       1   Sub     T3     10   14
//   10  k       5   AB      T2      3   11
//   11  l       5   B       T2      3   10
//   12  m       2   B       2044  100   10
//   13  n       0   B       T1      5   10   in no group
//   14  o       6   A       T1     50   10
//   15  p       6   Sub     T1     50   14
void MakeTable() {
  MakeFolders();
  FileTable = {
      FileEntry(kSub, 2, kT3, 100, "a.txt"),  FileEntry(kB, 1, kT2, 10, "b.txt"),
      FileEntry(kAB, 3, kT1, 7, "c.txt"),     FileEntry(kA, 1, kT1, 10, "d.txt"),
      FileEntry(kA, 0, kT1, 5, "e.txt"),      FileEntry(kDeep, 2, kT3, 100, "f.txt"),
      FileEntry(kAB, 1, kT3, 10, "g.txt"),    FileEntry(kA, 4, kT2, 1000, "h.txt"),
      FileEntry(kSub, 4, kT1, 1000, "i.txt"), FileEntry(kSub, 1, kT3, 10, "j.txt"),
      FileEntry(kAB, 5, kT2, 3, "k.txt"),     FileEntry(kB, 5, kT2, 3, "l.txt"),
      FileEntry(kB, 2, kTHigh, 100, "m.txt"), FileEntry(kB, 0, kT1, 5, "n.txt"),
      FileEntry(kA, 6, kT1, 50, "o.txt"),     FileEntry(kSub, 6, kT1, 50, "p.txt"),
  };
}

// The rows as the first letters of their names: "d g j".
std::string Letters(const TRowSet& rows) {
  std::string letters;
  for (const std::uint32_t row : rows) {
    if (!letters.empty()) letters += ' ';
    letters += row < FileTable.size() ? FileTable[row].Name.Chars[0] : '?';
  }
  return letters;
}

// The rows named by first letters.
TRowSet Rows(const std::string& letters) {
  TRowSet rows;
  for (const char c : letters)
    if (c != ' ') rows.push_back(static_cast<std::uint32_t>(c - 'a'));
  return rows;
}

std::string Folder(std::initializer_list<const char*> names) {
  std::string path = "C:" + kSep;
  for (const char* name : names) (path += name) += kSep;
  return path;
}

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeTable(); }
  void TearDown() override {
    FolderTable.clear();
    FileTable.clear();
    EntryFacts.Clear();
  }
};

TEST_F(SelectionTest, AllButOneKeepsTheRulesRowOfEachGroup) {
  struct Case {
    TKeepRule Rule;
    const char* What;
    const char* Expected;
  };
  const Case cases[] = {
      // 1: b; 2: a; 4: h; 5: k; 6: o.
      {TKeepRule::First, "the first of each group in table order, wherever it lies",
       "d f g i j l m p"},
      // 1: d (T1, before g's T1); 2: m (2044, least as a signed number); 4: i;
      // 5: k (a tie); 6: o (a tie).
      {TKeepRule::Oldest, "the least time, ties to the first", "a b f g h j l p"},
      // 1: g (T3, before j's T3); 2: a (T3, before f's); 4: h; 5: k; 6: o.
      {TKeepRule::Newest, "the greatest time, ties to the first", "b d f i j l m p"},
      // 1: b (10, before d's 10); 2: m (10); 4: h (10); 5: l (10 against 11);
      // 6: o (10).
      {TKeepRule::Shortest, "the shortest full path, ties to the first", "a d f g i j k p"},
  };
  for (const Case& c : cases) EXPECT_EQ(Letters(SelectAllButOne(c.Rule)), c.Expected) << c.What;
}

// The shortest path is the real one, counted in characters: a name the
// table holds cut or changed is measured by its own name, a folder by its
// own, and a Cyrillic letter counts as one however many bytes it takes.
TEST_F(SelectionTest, TheShortestPathIsMeasuredOnTheRealPath) {
  FolderTable.push_back(FolderEntry(kRoot, "F"));  // its own name is long: C:\F\ reads longer
  const std::int32_t kLongFolder = static_cast<std::int32_t>(FolderTable.size() - 1);
  FileTable = {
      FileEntry(kA, 1, kT1, 10, "a.txt"),            // own name: 20 characters
      FileEntry(kA, 1, kT1, 10, "bb.txt"),           // 6: kept
      FileEntry(kA, 2, kT1, 10, "c.txt"),            // own name: 8 characters in 12 bytes: kept
      FileEntry(kA, 2, kT1, 10, "ddddddd.txt"),      // 11
      FileEntry(kLongFolder, 3, kT1, 10, "e.txt"),   // in the folder whose own name is long
      FileEntry(kA, 3, kT1, 10, "ffffff.txt"),       // kept
  };
  TOwnNames own;
  own.Files = {{0, "a-very-long-name.txt"}, {2, "\xd1\x91\xd0\xb6\xd0\xb8\xd0\xba.txt"}};
  own.Folders = {{static_cast<std::uint32_t>(kLongFolder), "a-folder-of-a-long-name"}};
  EntryFacts.Adopt(own);
  EXPECT_EQ(Letters(SelectAllButOne(TKeepRule::Shortest)), "a d e");
}

TEST_F(SelectionTest, RowsUnderAFolderAndKeepingAFolder) {
  struct Case {
    std::string Folder;
    const char* What;
    const char* Under;  // SelectUnderFolder
    const char* Keep;   // SelectKeepFolder
  };
  const Case cases[] = {
      // Under A: a d e f h i j o p. Groups 4 (h i) and 6 (o p) lie there
      // whole: the first rows stay, and keeping A takes nothing of them; e
      // is in no group.
      {Folder({"A"}), "subfolders at every depth, not the folder AB beside it", "a d f i j p", "b g m"},
      {Folder({"A", "Sub"}), "a subfolder: Deep inside it, A above it not", "a f i j p", "b d g h m o"},
      {Folder({"A", "Sub", "Deep"}), "the innermost folder", "f", "a m"},
      // c is the only row of group 3: never selected.
      {Folder({"AB"}), "AB, whose name starts with A's", "g k", "b d j l"},
      {Folder({"B"}), "B, with a row of group 0 in it", "b l m", "a d f g j k"},
      // Every group lies under the root whole.
      {Folder({}), "the root: all but the first of each group, and nothing kept out", "d f g i j l m p", ""},
      {Folder({"Z"}), "a folder with no rows", "", ""},
      {Folder({"Su"}), "a name cut short is another folder", "", ""},
      {"C:" + kSep + "A", "the folder without its final separator", "a d f i j p", "b g m"},
      {"", "no folder at all", "", ""},
#ifdef _WIN32
      {"c:" + kSep + "a" + kSep, "letter case ignored, as Windows compares names", "a d f i j p", "b g m"},
#else
      {"c:" + kSep + "a" + kSep, "letter case kept, as Linux compares names", "", ""},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Letters(SelectUnderFolder(Real(c.Folder))), c.Under) << c.What;
    EXPECT_EQ(Letters(SelectKeepFolder(Real(c.Folder))), c.Keep) << c.What;
  }
}

TEST_F(SelectionTest, AllNoneAndInvert) {
  EXPECT_EQ(Letters(SelectAll()), "a b c d e f g h i j k l m n o p");
  EXPECT_EQ(Letters(InvertSelection({})), "a b c d e f g h i j k l m n o p");
  EXPECT_EQ(Letters(InvertSelection(SelectAll())), "");
  EXPECT_EQ(Letters(InvertSelection(Rows("a d p"))), "b c e f g h i j k l m n o");
  // Rows past the table's end are ignored.
  EXPECT_EQ(Letters(InvertSelection({1, 16, 1000})), "a c d e f g h i j k l m n o p");
  FileTable.clear();
  EXPECT_TRUE(SelectAll().empty());
  EXPECT_TRUE(InvertSelection({0, 1}).empty());
  for (const TKeepRule rule : {TKeepRule::First, TKeepRule::Oldest, TKeepRule::Newest, TKeepRule::Shortest})
    EXPECT_TRUE(SelectAllButOne(rule).empty());
  EXPECT_TRUE(SelectUnderFolder(Real(Folder({"A"}))).empty());
  EXPECT_TRUE(SelectKeepFolder(Real(Folder({"A"}))).empty());
  // Before any scan: no folders either.
  FolderTable.clear();
  for (const TKeepRule rule : {TKeepRule::First, TKeepRule::Shortest}) EXPECT_TRUE(SelectAllButOne(rule).empty());
  EXPECT_TRUE(SelectUnderFolder(Real(Folder({"A"}))).empty());
  EXPECT_TRUE(SelectKeepFolder(Real(Folder({"A"}))).empty());
  EXPECT_EQ(GroupsLeftWithoutCopy({0}), 0u);
  EXPECT_EQ(SummarizeResult().Rows, 0u);
}

TEST_F(SelectionTest, GroupsLeftWithoutACopy) {
  struct Case {
    TRowSet Selected;
    const char* What;
    std::uint32_t Expected;
  };
  const Case cases[] = {
      {{}, "nothing selected", 0},
      {Rows("d g j"), "all but one row of group 1", 0},
      {Rows("b d g j"), "every row of group 1, split across the table", 1},
      {Rows("c"), "the only row of group 3", 1},
      {Rows("e"), "a row of group 0", 1},
      {Rows("e n"), "two rows of group 0: each a group of its own", 2},
      {Rows("h i o"), "group 4 whole, group 6 in part", 1},
      {Rows("a b d f g j m"), "groups 1 and 2 whole", 2},
      {SelectAll(), "every row: six groups and two rows of group 0", 8},
      {{16, 17, 1000}, "rows past the table's end", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupsLeftWithoutCopy(c.Selected), c.Expected) << c.What;
}

TEST_F(SelectionTest, SummaryCountsGroupsRowsAndTheBytesToFree) {
  // 1: 4 × 10, 30 to free; 2: 3 × 100, 200; 3: one row, 0, and no group of
  // duplicates; 4: 2 × 1000, 1000; 5: 2 × 3, 3; 6: 2 × 50, 50; group 0
  // frees nothing.
  TResultSummary s = SummarizeResult();
  EXPECT_EQ(s.Groups, 5u);
  EXPECT_EQ(s.Rows, 16u);
  EXPECT_EQ(s.BytesToFree, 1283u);
  EXPECT_EQ(SelectedBytes(Rows("a e h")), 1105u);
  EXPECT_EQ(SelectedBytes({}), 0u);
  EXPECT_EQ(SelectedBytes({3, 16, 1000}), 10u);

  // Whole sizes where the scan knew them: h is 4 GiB + 1000 bytes and i
  // 2000, so group 4 frees i's 2000 (by Size alone it would be h's 1000).
  // Group 5's rows were loaded with a Size of -1: 4 GiB - 1 bytes each.
  constexpr std::uint64_t k4GiB = 1ull << 32;
  EntryFacts.Append(FileTable[7], {.Identity = {1, 7}, .Stamp = {}, .SizeHigh = 1});
  EntryFacts.Append(FileTable[8], {.Identity = {1, 8}, .Stamp = {}, .SizeHigh = 0});
  FileTable[8].Size = 2000;
  FileTable[10].Size = FileTable[11].Size = -1;
  s = SummarizeResult();
  EXPECT_EQ(s.BytesToFree, 30u + 200u + 2000u + (k4GiB - 1) + 50u);
  EXPECT_EQ(SelectedBytes(Rows("h i k")), (k4GiB + 1000) + 2000u + (k4GiB - 1));

  FileTable = {FileEntry(kA, 0, 0, 10, "x"), FileEntry(kA, 0, 0, 10, "y")};
  s = SummarizeResult();
  EXPECT_EQ(s.Groups, 0u);
  EXPECT_EQ(s.Rows, 2u);
  EXPECT_EQ(s.BytesToFree, 0u);
  FileTable.clear();
  s = SummarizeResult();
  EXPECT_EQ(s.Groups + s.Rows + s.BytesToFree, 0u);
}

// After a clean-up every group keeps one row: the result holds no group of
// duplicates any more, and nothing to free.
TEST_F(SelectionTest, GroupsLeftWithOneRowAreNoGroups) {
  const struct {
    const char* What;
    TRowSet Removed;
    std::uint64_t Groups, Rows, BytesToFree;
  } cases[] = {
      {"nothing removed", {}, 5, 16, 1283},
      {"all but the first of group 1", Rows("d g j"), 4, 13, 1253},
      {"one of the two rows of group 4", Rows("i"), 4, 15, 283},
      {"all but one of each group", SelectAllButOne(TKeepRule::First), 0, 8, 0},
      {"all but the oldest of each group", SelectAllButOne(TKeepRule::Oldest), 0, 8, 0},
  };
  const std::vector<TFileEntry> table = FileTable;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FileTable = table;
    std::vector<TFileEntry> kept;
    for (std::uint32_t i = 0; i < FileTable.size(); ++i)
      if (!std::binary_search(c.Removed.begin(), c.Removed.end(), i)) kept.push_back(FileTable[i]);
    FileTable = kept;
    const TResultSummary s = SummarizeResult();
    EXPECT_EQ(s.Groups, c.Groups);
    EXPECT_EQ(s.Rows, c.Rows);
    EXPECT_EQ(s.BytesToFree, c.BytesToFree);
  }
  FileTable = table;
}

TEST_F(SelectionTest, GroupNumbersOfALoadedFileMayBeAnyNumbers) {
  // Far apart, as a result file may hold them: the same groups, the same
  // selections.
  const std::map<std::uint32_t, std::uint32_t> renumber = {
      {1, 0xFFFFFFFFu}, {2, 7}, {3, 0x80000000u}, {4, 1}, {5, 123456789}, {6, 2}};
  for (TFileEntry& e : FileTable)
    if (e.Group != 0) e.Group = renumber.at(e.Group);
  EXPECT_EQ(Letters(SelectAllButOne(TKeepRule::First)), "d f g i j l m p");
  EXPECT_EQ(Letters(SelectUnderFolder(Real(Folder({"A"})))), "a d f i j p");
  EXPECT_EQ(Letters(SelectKeepFolder(Real(Folder({"A"})))), "b g m");
  EXPECT_EQ(GroupsLeftWithoutCopy(Rows("b d g j c")), 2u);
  EXPECT_EQ(SummarizeResult().Groups, 5u);
  EXPECT_EQ(SummarizeResult().BytesToFree, 1283u);
}

// ---- random tables -------------------------------------------------------------

// The rules written plainly, row by row, with each row's own full path.
bool PlainUnder(const TFileEntry& e, const std::string& folder) {
  return platform::PathKey(FileEntryPath(e)).starts_with(platform::PathKey(folder));
}

TRowSet PlainAllButOne(TKeepRule rule) {
  const auto better = [&](const TFileEntry& a, const TFileEntry& b) {  // a kept before b
    switch (rule) {
      case TKeepRule::First: return false;
      case TKeepRule::Oldest: return a.Time < b.Time;
      case TKeepRule::Newest: return a.Time > b.Time;
      case TKeepRule::Shortest: return FileEntryPath(a).size() < FileEntryPath(b).size();
    }
    return false;
  };
  // Row i stays when no row of its group is better, and none before it is
  // as good.
  TRowSet rows;
  for (std::uint32_t i = 0; i < FileTable.size(); ++i) {
    const TFileEntry& e = FileTable[i];
    if (e.Group == 0) continue;
    bool kept = true;
    int members = 0;
    for (std::uint32_t j = 0; j < FileTable.size(); ++j) {
      const TFileEntry& other = FileTable[j];
      if (other.Group != e.Group) continue;
      ++members;
      if (better(other, e) || (j < i && !better(e, other))) kept = false;
    }
    if (members >= 2 && !kept) rows.push_back(i);
  }
  return rows;
}

TRowSet PlainUnderFolder(const std::string& folder) {
  TRowSet rows;
  for (std::uint32_t i = 0; i < FileTable.size(); ++i) {
    const TFileEntry& e = FileTable[i];
    if (e.Group == 0 || !PlainUnder(e, folder)) continue;
    bool whole = true, first = true;
    for (std::uint32_t j = 0; j < FileTable.size(); ++j) {
      if (FileTable[j].Group != e.Group) continue;
      if (!PlainUnder(FileTable[j], folder)) whole = false;
      if (j < i) first = false;
    }
    if (!(whole && first)) rows.push_back(i);
  }
  return rows;
}

TRowSet PlainKeepFolder(const std::string& folder) {
  TRowSet rows;
  for (std::uint32_t i = 0; i < FileTable.size(); ++i) {
    const TFileEntry& e = FileTable[i];
    if (e.Group == 0 || PlainUnder(e, folder)) continue;
    for (const TFileEntry& other : FileTable)
      if (other.Group == e.Group && PlainUnder(other, folder)) {
        rows.push_back(i);
        break;
      }
  }
  return rows;
}

// Which groups the rows of selected leave with no row.
std::uint32_t PlainGroupsLeft(const TRowSet& selected) {
  std::map<std::uint32_t, std::pair<int, int>> groups;  // rows, selected
  std::uint32_t alone = 0;
  for (std::uint32_t i = 0; i < FileTable.size(); ++i) {
    const bool in = std::find(selected.begin(), selected.end(), i) != selected.end();
    if (FileTable[i].Group == 0) {
      alone += in;
      continue;
    }
    auto& g = groups[FileTable[i].Group];
    ++g.first;
    g.second += in;
  }
  for (const auto& [group, g] : groups) alone += g.first == g.second;
  return alone;
}

TEST(SelectionRandom, NoRuleSelectsAWholeGroupAndEachMatchesItsPlainForm) {
  std::mt19937 random(20261225);
  const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  for (int round = 0; round < 400; ++round) {
    // Nested folders with names that start alike (and, on Windows, differ
    // only in case), under two roots.
    const char* names[] = {"A", "a", "AB", "Ab", "B", "sub", "SUB", "x"};
    FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:"), FolderEntry(0, "D:" + kSep + "data")};
    const std::uint32_t folders = 2 + below(10);
    for (std::uint32_t f = 0; f < folders; ++f)
      FolderTable.push_back(FolderEntry(static_cast<std::int32_t>(1 + below(static_cast<std::uint32_t>(FolderTable.size() - 1))),
                                        names[below(8)]));
    const std::int32_t times[] = {kT1, kT2, kT3, kTHigh, 0, -1};
    const std::uint32_t groupBase = round % 3 == 0 ? 0xFFFFFF00u : 0;  // far numbers too
    FileTable.clear();
    const std::uint32_t n = below(30);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t g = below(7);
      FileTable.push_back(FileEntry(static_cast<std::int32_t>(1 + below(static_cast<std::uint32_t>(FolderTable.size() - 1))),
                                    g == 0 ? 0 : groupBase + g, times[below(6)],
                                    static_cast<std::int32_t>(below(4)) - 1, std::string(1 + below(3), 'n')));
    }
    std::vector<std::string> tried;
    for (std::size_t f = 1; f < FolderTable.size(); ++f)
      tried.push_back(BuildFolderPath(static_cast<std::int32_t>(f)));
    tried.push_back("C:" + kSep + "A");

    const auto check = [&](const TRowSet& rows, const TRowSet& plain, const std::string& what) {
      SCOPED_TRACE(what + ", round " + std::to_string(round));
      EXPECT_EQ(rows, plain);
      EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()) &&
                  std::adjacent_find(rows.begin(), rows.end()) == rows.end());
      // The guard: no group keeps no row, and no row of group 0 is taken.
      EXPECT_EQ(PlainGroupsLeft(rows), 0u);
      EXPECT_EQ(GroupsLeftWithoutCopy(rows), 0u);
    };
    for (const TKeepRule rule : {TKeepRule::First, TKeepRule::Oldest, TKeepRule::Newest, TKeepRule::Shortest})
      check(SelectAllButOne(rule), PlainAllButOne(rule), "all but one, rule " + std::to_string(static_cast<int>(rule)));
    for (const std::string& folder : tried) {
      const std::string plainFolder = folder.back() == platform::kPathSeparator ? folder : folder + kSep;
      check(SelectUnderFolder(Real(folder)), PlainUnderFolder(plainFolder), "under " + folder);
      check(SelectKeepFolder(Real(folder)), PlainKeepFolder(plainFolder), "keep " + folder);
    }
    // The figures against their plain forms.
    TRowSet some;
    for (std::uint32_t i = 0; i < n; ++i)
      if (below(2) == 0) some.push_back(i);
    EXPECT_EQ(GroupsLeftWithoutCopy(some), PlainGroupsLeft(some)) << "round " << round;
    std::map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> bytes;  // sum, largest
    std::map<std::uint32_t, std::size_t> members;
    for (const TFileEntry& e : FileTable) {
      if (e.Group == 0) continue;
      auto& b = bytes[e.Group];
      b.first += static_cast<std::uint32_t>(e.Size);
      b.second = std::max<std::uint64_t>(b.second, static_cast<std::uint32_t>(e.Size));
      ++members[e.Group];
    }
    std::uint64_t toFree = 0;
    for (const auto& [group, b] : bytes) toFree += b.first - b.second;
    const auto groups = static_cast<std::size_t>(
        std::count_if(members.begin(), members.end(), [](const auto& m) { return m.second >= 2; }));
    const TResultSummary s = SummarizeResult();
    EXPECT_EQ(s.Groups, groups) << "round " << round;
    EXPECT_EQ(s.Rows, n);
    EXPECT_EQ(s.BytesToFree, toFree) << "round " << round;
  }
  FolderTable.clear();
  FileTable.clear();
}

}  // namespace
