// The tables' operations: folder paths, deleting entries, sorting by the
// five keys (against the adjacent-swap sort written plainly).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "engine/Shared.h"
#include "platform/Platform.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/Entries.h"
#include "tests/support/Reference.h"

namespace {

// Checks three operations on the global FolderTable and FileTable: building a folder's path,
// removing one entry and sorting by a key. The tests fill these tables themselves, so none depends
// on what another left behind. Sorting is checked against orders written by hand, against
// ReferenceSortFiles on small random tables, and against std::stable_sort on tables of 140000 and
// 150000 entries. Where several keys are applied, each sort starts from the order the last one
// left, since that is what shows whether ties keep their order. FolderTable must be filled before
// a sort by "Folder", because that key compares built paths.
const std::string kSep(1, platform::kPathSeparator);

// Copies the names into strings of their own, so a list already taken stays valid when FileTable
// is changed afterwards.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const TFileEntry& f : FileTable) names.emplace_back(f.Name.View());
  return names;
}

TEST(BuildFolderPath, RootsChainsAndThePlaceholder) {
  // The first argument is the parent's index, and 0 ends the chain. Entry 3 climbs 3, 2, 1 and
  // gives D:, Photos, May. Entry 0 yields an empty path even though it is named "junk" here.
  FolderTable = {FolderEntry(0, "junk"), FolderEntry(0, "D:"), FolderEntry(1, "Photos"),
                 FolderEntry(2, "May"), FolderEntry(0, "C:" + kSep + "Data")};
  EXPECT_EQ(BuildFolderPath(0), "");
  EXPECT_EQ(BuildFolderPath(1), "D:" + kSep);
  EXPECT_EQ(BuildFolderPath(3), "D:" + kSep + "Photos" + kSep + "May" + kSep);
  // A root's name may itself hold separators; it is taken whole and only the closing separator is
  // added.
  EXPECT_EQ(BuildFolderPath(4), "C:" + kSep + "Data" + kSep);
  // Full-length names at every level.
  const std::string longName(200, 'x');
  // Each 200-character name is expected to count for 128 characters, so two levels give 2 * 129 =
  // 258 characters with their separators.
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, longName), FolderEntry(1, longName)};
  const std::string part = std::string(128, 'x') + kSep;
  EXPECT_EQ(BuildFolderPath(2), part + part);
}

TEST(DeleteFileEntry, ClosesTheGapAndIgnoresIndicesPastTheEnd) {
  FileTable.clear();
  // Deleting from an empty table must do nothing; index 0 is already past the end here.
  DeleteFileEntry(0);
  EXPECT_TRUE(FileTable.empty());

  FileTable = {FileEntry(1, 0, 0, 0, "a"), FileEntry(1, 0, 0, 0, "b"), FileEntry(1, 0, 0, 0, "c"),
               FileEntry(1, 0, 0, 0, "d")};
  // With four entries, 4 is the first index past the end, and 0xFFFFFFFF is the largest one, where
  // adding 1 would wrap to 0.
  DeleteFileEntry(4);
  DeleteFileEntry(0xFFFFFFFFu);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "d"}));
  DeleteFileEntry(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "d"}));
  // Index 2 now means "d", because removing "b" moved "c" and "d" down by one.
  DeleteFileEntry(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));
}

// One table, the keys to sort it by and the names expected at the end. Only the final order is
// checked, not the order after each key.
struct TSortCase {
  const char* What;
  std::vector<TFileEntry> Table;
  std::vector<const char*> Keys;  // applied one after another
  std::vector<std::string> Expected;
};

TEST(SortFiles, Cases) {
  // The year since 1980 sits in the top seven bits, so 2044 is 64 << 25, which is bit 31. The
  // value is built unsigned because that bit doesn't fit a positive int32, and the cast makes it
  // negative: hence 2044 sorts before 1990.
  const std::int32_t y2044 = static_cast<std::int32_t>(0x80000000u | (1u << 16) | 1u);
  const std::int32_t y1990 = (10 << 25) | (1 << 21) | (1 << 16);
  const std::int32_t y2020 = (40 << 25) | (6 << 21) | (15 << 16);
  const std::vector<TSortCase> cases = {
      {"names equal ignoring case keep their order",
       {FileEntry(1, 0, 0, 0, "b"), FileEntry(1, 0, 0, 0, "A.TXT"), FileEntry(1, 0, 0, 0, "a.txt"),
        FileEntry(1, 0, 0, 0, "A.txt")},
       {"Name"},
       {"A.TXT", "a.txt", "A.txt", "b"}},
      {"the other way round, too",
       {FileEntry(1, 0, 0, 0, "a.txt"), FileEntry(1, 0, 0, 0, "A.TXT"), FileEntry(1, 0, 0, 0, "B"),
        FileEntry(1, 0, 0, 0, "a")},
       {"Name"},
       {"a", "a.txt", "A.TXT", "B"}},
      {"by group after by name: group order, names in order inside",
       {FileEntry(1, 2, 0, 0, "d"), FileEntry(1, 1, 0, 0, "C"), FileEntry(1, 2, 0, 0, "b"),
        FileEntry(1, 1, 0, 0, "a"), FileEntry(1, 3, 0, 0, "e")},
       {"Name", "Double"},
       {"a", "C", "b", "d", "e"}},
      {"groups compare unsigned",
       {FileEntry(1, 0x80000000u, 0, 0, "high"), FileEntry(1, 1, 0, 0, "one"),
        FileEntry(1, 0, 0, 0, "zero")},
       {"Double"},
       {"zero", "one", "high"}},
      {"sizes compare signed: 2 GiB and more come first",
       {FileEntry(1, 0, 0, 10, "small"), FileEntry(1, 0, 0, -5, "big"),
        FileEntry(1, 0, 0, 0, "empty"), FileEntry(1, 0, 0, -1, "bigger")},
       {"Size"},
       {"big", "bigger", "empty", "small"}},
      {"a time with its high bit set comes before earlier dates",
       {FileEntry(1, 0, y2020, 0, "2020"), FileEntry(1, 0, y2044, 0, "2044"),
        FileEntry(1, 0, y1990, 0, "1990")},
       {"Time"},
       {"2044", "1990", "2020"}},
      {"unknown keys, or a key in another case, change nothing",
       {FileEntry(1, 3, 3, 3, "c"), FileEntry(1, 1, 1, 1, "a"), FileEntry(1, 2, 2, 2, "b")},
       {"name", "NAME", "double", "Foo", "", "Name "},
       {"c", "a", "b"}},
      {"one entry is left alone",
       {FileEntry(1, 5, 0, 0, "only")},
       {"Name", "Double", "Size", "Time", "Folder"},
       {"only"}},
      {"equal keys keep their order for every key",
       {FileEntry(1, 1, 1, 1, "x"), FileEntry(1, 1, 1, 1, "X"), FileEntry(1, 1, 1, 1, "x")},
       {"Double", "Size", "Time", "Folder", "Name"},
       {"x", "X", "x"}},
  };
  // Every entry in the cases names folder 1, so a sort by "Folder" finds one path for all of them
  // and must leave their order alone.
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:")};
  for (const TSortCase& c : cases) {
    FileTable = c.Table;
    // The table is not reset between keys. In the group case "Name" first gives a, b, C, d, e;
    // "Double" then gathers group 1 (a, C), group 2 (b, d) and group 3 (e) without disturbing the
    // names inside each.
    for (const char* key : c.Keys) SortFiles(key);
    EXPECT_EQ(Names(), c.Expected) << c.What;
  }
}

TEST(SortFiles, ByFolderUsesWholePathsIgnoringCase) {
  // Two roots with the same path (listed twice) sort as equal; a parent
  // before its subfolder; case is ignored.
  FolderTable = {FolderEntry(0, ""),
                 FolderEntry(0, "C:"),
                 FolderEntry(1, "b"),
                 FolderEntry(0, "C:"),
                 FolderEntry(1, "A"),
                 FolderEntry(4, "sub"),
                 FolderEntry(0, "c:" + kSep + "a")};
  // Folders 1 and 3 both read C:, so in-C2 stays ahead of in-C1 as listed. Folders 4 and 6 differ
  // only in case, so in-a stays ahead of in-A. Comparing folder indices instead of paths would
  // break both ties.
  FileTable = {FileEntry(2, 0, 0, 0, "in-b"),  FileEntry(5, 0, 0, 0, "in-sub"),
               FileEntry(3, 0, 0, 0, "in-C2"), FileEntry(6, 0, 0, 0, "in-a"),
               FileEntry(4, 0, 0, 0, "in-A"),  FileEntry(1, 0, 0, 0, "in-C1")};
  SortFiles("Folder");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"in-C2", "in-C1", "in-a", "in-A", "in-sub", "in-b"}));
}

// Random tables, every key, against the adjacent-swap sort.
TEST(SortFiles, SameOrderAsAdjacentSwapsOnRandomTables) {
  // A fixed seed makes a failing round come back when the same build is run again.
  std::mt19937 random(20261222);
  // Many of these names tie once case is ignored, such as "B.txt" and "b.TXT", while others differ
  // only by a sign or a space, such as "co-op" and "coop". The empty name is included as well.
  const std::vector<std::string> pool = {
      "a", "A", "b", "B.txt", "b.TXT", "ab", "a b", "a-b", "co-op", "coop", "Z", "z", "_x", "1",
      "10", "9", "", "~", "aa", "AA",
#ifdef _WIN32
      "\xC0\xE1", "\xE0\xC1", "\xA8\xE6", "\xB8\xC6", "\xC5\xE6", "\xFF",  // Аб аБ Ёж ёЖ Еж я
#else
      "Аб", "аБ", "Ёж", "ёЖ", "Еж", "я",
#endif
  };
  const char* keys[] = {"Double", "Name", "Size", "Time", "Folder"};
  for (int round = 0; round < 300; ++round) {
    // Folders 1 and 3 have equal paths ignoring case, and so do 2 and 4. Entries pick folders 1 to
    // 6, leaving out the placeholder at 0.
    FolderTable = {FolderEntry(0, ""),   FolderEntry(0, "C:"),  FolderEntry(1, "Sub"),
                   FolderEntry(0, "c:"), FolderEntry(3, "sub"), FolderEntry(1, "sub2"),
                   FolderEntry(0, "D:")};
    std::vector<TFileEntry> table;
    // The size runs from 0 to 24, so empty tables and tables of one entry come up too.
    const int n = static_cast<int>(random() % 25);
    for (int i = 0; i < n; ++i) {
      // The extremes are here because a comparison done by subtraction would overflow on them:
      // INT32_MIN - 1 does not fit an int32.
      const std::int32_t special[] = {0, 1, -1, INT32_MIN, INT32_MAX, 5};
      table.push_back(FileEntry(static_cast<std::int32_t>(1 + random() % 6),
                                random() % 4 == 0 ? 0x80000000u : random() % 4,
                                special[random() % 6], special[random() % 6],
                                pool[random() % pool.size()]));
    }
    for (int k = 0; k < 3; ++k) {
      const char* key = keys[random() % 5];
      // Both sorts work in place on the global FileTable, so the same starting table is put back
      // before each. The reference result has to be taken before the second assignment overwrites
      // it.
      FileTable = table;
      ReferenceSortFiles(key);
      const TTables expected = TTables::Take();
      FileTable = table;
      SortFiles(key);
      ASSERT_EQ(Difference(expected, TTables::Take()), "") << "round " << round << " key " << key;
      // The next key starts from this sorted order, so later passes also meet input that is partly
      // or, when a key repeats, fully in order.
      table = FileTable;
    }
  }
}

// Tables big enough to be sorted on several threads: the same order as a
// plain stable sort by the same comparison (which is what the passes of
// adjacent swaps give).
TEST(SortFiles, BigTablesKeepTheStableOrder) {
  std::mt19937 random(7);
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:"), FolderEntry(1, "Sub"),
                 FolderEntry(0, "c:"), FolderEntry(3, "SUB")};
  std::vector<TFileEntry> table;
  const std::size_t n = 140000;  // above two parts of the parallel sort
  for (std::size_t i = 0; i < n; ++i) {
    // With 3000 different numbers over 140000 entries, a name recurs about 47 times ignoring case,
    // so ties are spread over the whole table and a parallel merge has to keep them in order.
    std::string name = "f" + std::to_string(random() % 3000);
    if (random() % 2) std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    table.push_back(FileEntry(static_cast<std::int32_t>(1 + random() % 4),
                              static_cast<std::uint32_t>(random() % 5000),
                              static_cast<std::int32_t>(random()),
                              static_cast<std::int32_t>(random() % 700) - 350, name));
  }
  // These comparisons answer true only for strictly less. std::stable_sort requires that, and
  // equal keys must come out as "not less" both ways to count as ties.
  const auto byName = [](const TFileEntry& a, const TFileEntry& b) {
    return platform::CompareTextIgnoreCase(a.Name.View(), b.Name.View()) < 0;
  };
  const auto byGroup = [](const TFileEntry& a, const TFileEntry& b) { return a.Group < b.Group; };
  const auto bySize = [](const TFileEntry& a, const TFileEntry& b) { return a.Size < b.Size; };
  const auto byFolder = [](const TFileEntry& a, const TFileEntry& b) {
    // Both paths are built anew for each comparison, which is slow but keeps the expected order
    // independent of how SortFiles prepares its keys.
    return platform::CompareTextIgnoreCase(BuildFolderPath(a.FolderIndex), BuildFolderPath(b.FolderIndex)) < 0;
  };
  struct Case {
    const char* key;
    std::function<bool(const TFileEntry&, const TFileEntry&)> less;
  } cases[] = {{"Name", byName}, {"Double", byGroup}, {"Size", bySize}, {"Folder", byFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The expected order starts from the same table SortFiles gets; a stable result depends on the
    // order before the sort, so any other start would give different ties.
    std::vector<TFileEntry> expected = table;
    std::stable_sort(expected.begin(), expected.end(), c.less);
    FileTable = table;
    SortFiles(c.key);
    // Checked first, because the loop below indexes both tables up to n.
    ASSERT_EQ(FileTable.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
      // Comparing all the bytes, not just the key, reveals two entries with equal keys that
      // changed places. ASSERT stops at the first difference instead of reporting thousands.
      ASSERT_EQ(std::memcmp(&FileTable[i], &expected[i], sizeof(TFileEntry)), 0) << "entry " << i;
    }
    table = FileTable;  // the next key sorts this order further
  }
}

// Every key on a generated table whose names mix alphabets, letter cases,
// digits and signs, many of them equal ignoring case: the order of a plain
// stable sort by the comparison itself, equal keys in the order they had.
TEST(SortFiles, EveryKeyKeepsThePlainStableOrderOnMixedNames) {
  // Parts of names: Latin, Cyrillic (the ANSI code page's bytes on
  // Windows), digits, signs, in both cases where there are two.
  const std::vector<std::string> parts = {
      "a", "A", "b", "B", "z", "Z", "e", "E", "1", "10", "9", "-", " ", "_", ".txt", ".TXT", "~",
#ifdef _WIN32
      "\xE0", "\xC0", "\xE6", "\xC6", "\xB8", "\xA8", "\xE5", "\xC5", "\xFF", "\xDF",  // а А ж Ж ё Ё е Е я Я
#else
      "а", "А", "ж", "Ж", "ё", "Ё", "е", "Е", "я", "Я", "ω", "Ω", "é", "É",
#endif
  };
  std::mt19937 random(20261225);
  // Folders 2, 3 and 5 share one path ignoring case, as do 1 and 4; folder 6 differs from the
  // first three only by a space.
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:"), FolderEntry(1, "Ab"),
                 FolderEntry(1, "ab"), FolderEntry(0, "c:"), FolderEntry(4, "AB"),
                 FolderEntry(1, "a b")};
  std::vector<TFileEntry> table;
  const std::size_t n = 150000;  // above two parts of the parallel sort
  // Times take only 100 values, half of them just above INT32_MIN, so about 1500 entries share
  // each one and the signed order is exercised too.
  for (std::size_t i = 0; i < n; ++i) {
    std::string name;
    for (std::size_t k = 1 + random() % 3; k > 0; --k) name += parts[random() % parts.size()];
    // Each entry's own size tells it from its equals; time and group repeat.
    table.push_back(FileEntry(static_cast<std::int32_t>(1 + random() % 6),
                              static_cast<std::uint32_t>(random() % 4000),
                              (random() % 2 ? INT32_MIN : 0) + static_cast<std::int32_t>(random() % 50),
                              static_cast<std::int32_t>(i), name));
  }
  const auto byName = [](const TFileEntry& a, const TFileEntry& b) {
    return platform::CompareTextIgnoreCase(a.Name.View(), b.Name.View()) < 0;
  };
  const auto byFolder = [](const TFileEntry& a, const TFileEntry& b) {
    return platform::CompareTextIgnoreCase(BuildFolderPath(a.FolderIndex),
                                           BuildFolderPath(b.FolderIndex)) < 0;
  };
  // The order of the keys matters. "Name" comes a second time after three other sorts, so its ties
  // start from a different order than at first. "Size" comes last: it has no ties and returns the
  // entries to the order they were generated in.
  const struct {
    const char* Key;
    std::function<bool(const TFileEntry&, const TFileEntry&)> Less;
  } cases[] = {
      {"Name", byName},
      {"Time", [](const TFileEntry& a, const TFileEntry& b) { return a.Time < b.Time; }},
      {"Folder", byFolder},
      {"Double", [](const TFileEntry& a, const TFileEntry& b) { return a.Group < b.Group; }},
      {"Name", byName},
      {"Size", [](const TFileEntry& a, const TFileEntry& b) { return a.Size < b.Size; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    std::vector<TFileEntry> expected = table;
    // Runs on a single copy outside the global tables, so the expected order owes nothing to
    // SortFiles except the starting order left by the previous key.
    std::stable_sort(expected.begin(), expected.end(), c.Less);
    FileTable = table;
    SortFiles(c.Key);
    ASSERT_EQ(FileTable.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(std::memcmp(&FileTable[i], &expected[i], sizeof(TFileEntry)), 0) << "entry " << i;
    table = FileTable;  // the next key sorts this order further
  }
}

}  // namespace
