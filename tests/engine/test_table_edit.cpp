// The one-pass run edits against the loops they replace (one DeleteFileEntry
// per step), on many random tables, the missing-file walk on a real folder,
// and the checks before the shell gets a path.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Shared.h"
#include "engine/ShellChecks.h"
#include "engine/TableEdit.h"
#include "engine/Verdicts.h"
#include "platform/Console.h"
#include "tests/support/Entries.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/TempTree.h"

namespace {

// Entries are told apart by Group, which the tests number 0, 1, 2, ...
std::vector<std::uint32_t> Groups() {
  std::vector<std::uint32_t> groups;
  for (const TFileEntry& e : FileTable) groups.push_back(e.Group);
  return groups;
}

void FillNumbered(std::size_t n) {
  FileTable.clear();
  for (std::size_t i = 0; i < n; ++i)
    FileTable.push_back(FileEntry(1, static_cast<std::uint32_t>(i), 0, 0, "f"));
}

// The loops as the commands describe them, one removal at a time.
void ReferenceRemove(std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) DeleteFileEntry(first);
}
template <class Keep>
void ReferenceDrop(std::uint32_t first, std::uint32_t count, Keep keep) {
  std::uint32_t i = first;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (i < FileTable.size() && keep(FileTable[i]))
      ++i;
    else
      DeleteFileEntry(i);
  }
}

class TableEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FolderTable.assign(2, TFolderEntry{});
    FolderTable[1].Name.Assign("root");
    FileTable.clear();
  }
  void TearDown() override {
    FolderTable.clear();
    FileTable.clear();
  }
};

TEST_F(TableEditTest, RemoveRunsAsTheLoopDoes) {
  struct Case {
    std::size_t size;
    std::uint32_t first, count;
    std::vector<std::uint32_t> left;
  };
  const Case cases[] = {
      {6, 2, 3, {0, 1, 5}},     // rows 3 to 5 of the grid: entries 2, 3, 4
      {3, 0, 3, {}},            // everything
      {3, 2, 1, {0, 1}},        // the last entry alone
      {3, 1, 5, {0}},           // a run reaching past the end stops there
      {3, 3, 1, {0, 1, 2}},     // first past the end removes nothing
      {0, 0, 1, {}},            // an empty table
      {4, 1, 0, {0, 1, 2, 3}},  // no rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.first << " " << c.count);
    FillNumbered(c.size);
    RemoveFileEntries(RowRun(c.first, c.count));
    EXPECT_EQ(Groups(), c.left);
  }
}

TEST_F(TableEditTest, RandomRunsMatchTheLoops) {
  std::mt19937 random(2005);
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = random() % 40;
    const std::uint32_t first = random() % (size + 3);
    const std::uint32_t count = random() % (size + 3);
    std::vector<bool> keepFlags;
    for (std::size_t i = 0; i < size; ++i) keepFlags.push_back(random() % 3 != 0);
    auto keep = [&](const TFileEntry& e) { return static_cast<bool>(keepFlags[e.Group]); };

    FillNumbered(size);
    ReferenceRemove(first, count);
    const auto expectRemove = Groups();
    FillNumbered(size);
    RemoveFileEntries(RowRun(first, count));
    EXPECT_EQ(Groups(), expectRemove) << size << " " << first << " " << count;

    FillNumbered(size);
    ReferenceDrop(first, count, keep);
    const auto expectDrop = Groups();
    FillNumbered(size);
    DropFileEntries(RowRun(first, count), keep);
    EXPECT_EQ(Groups(), expectDrop) << size << " " << first << " " << count;
  }
}

// A set of rows is the rows a person picked anywhere in the table: each is
// looked at once, as it was before any removal, and nothing else moves.
TEST_F(TableEditTest, RandomSetsMatchOneRemovalAtATime) {
  std::mt19937 random(1251);
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = random() % 40;
    TRowSet rows;
    for (std::uint32_t i = 0; i < size + 3; ++i)
      if (random() % 3 == 0) rows.push_back(i);  // some past the end
    std::vector<bool> keepFlags;
    for (std::size_t i = 0; i < size; ++i) keepFlags.push_back(random() % 3 != 0);
    auto keep = [&](const TFileEntry& e) { return static_cast<bool>(keepFlags[e.Group]); };

    // The loop: from the last picked row back, so no removal moves a row
    // still to be looked at.
    auto reference = [&](bool keepSome) {
      FillNumbered(size);
      for (std::size_t k = rows.size(); k-- > 0;)
        if (rows[k] < FileTable.size() && !(keepSome && keep(FileTable[rows[k]])))
          DeleteFileEntry(rows[k]);
      return Groups();
    };
    const auto expectRemove = reference(false);
    FillNumbered(size);
    RemoveFileEntries(rows);
    EXPECT_EQ(Groups(), expectRemove) << "round " << round;

    const auto expectDrop = reference(true);
    FillNumbered(size);
    std::vector<std::uint32_t> looked;
    DropFileEntries(rows, [&](const TFileEntry& e) {
      looked.push_back(e.Group);
      return keep(e);
    });
    EXPECT_EQ(Groups(), expectDrop) << "round " << round;
    TRowSet inTable;
    for (const std::uint32_t r : rows)
      if (r < size) inTable.push_back(r);
    EXPECT_EQ(looked, inTable) << "round " << round;
  }
}

// Rows removed after sorts that moved them: every row left keeps its own
// facts (the identity and own name of the file it was listed from), however
// the sorts left the rows' references.
TEST_F(TableEditTest, RowsLeftKeepTheirFactsThroughSortsAndRemovals) {
  TTempTree tree;
#ifdef _WIN32
  const std::string own = "Café ";  // no short names: its Name names no file
#else
  const std::string own = std::string(130, 'c');  // longer than the tables hold
#endif
  std::mt19937 random(23);
  for (int f = 0; f < 60; ++f)
    ASSERT_TRUE(namedfiles::WriteFile(tree.Root(), "d" + std::to_string(f % 7) + "/" + (f % 3 == 0 ? own : "") +
                                                     std::to_string(random() % 1000) + "-" + std::to_string(f),
                                      std::string(f % 5, 'x')));
  const namedfiles::TVolumeScope noShortNames(namedfiles::Volumes().back());
  RunScan({tree.Root()}, Criteria(0));
  ASSERT_EQ(FileTable.size(), 60u);
  const auto expectFactsOfTheirFiles = [](const char* after) {
    std::size_t owned = 0;
    for (const TFileEntry& row : FileTable) {
      platform::FileIdentity file;
      ASSERT_TRUE(FileIdentityAt(RealFilePath(row), file)) << after << ": " << RealFilePath(row);
      EXPECT_EQ(EntryFacts.Identity(row), file) << after << ": " << RealFilePath(row);
      owned += EntryFacts.OwnName(row) != nullptr;
    }
    EXPECT_GT(owned, 0u) << after;
  };
  for (const char* key : {"Name", "Size", "Folder"}) {
    SortFiles(key);
    TRowSet rows;
    for (std::uint32_t i = 0; i < FileTable.size(); ++i)
      if (random() % 4 == 0) rows.push_back(i);
    RemoveFileEntries(rows);
    expectFactsOfTheirFiles(key);
  }
}

TEST_F(TableEditTest, DropsTheEntriesOfMissingFilesInTheRunOnly) {
  TTempTree tree;
  tree.MakeFolder("sub");
  for (const char* name : {"a.txt", "c.txt", "d.txt", "axb"}) tree.File(name, "x");
  FolderTable[1].Name.Assign(tree.RootName());

  const std::string name128(128, 'n');
  FileTable = {
      FileEntry(1, 0, 0, 0, "gone-before.txt"),  // outside the run: stays though missing
      FileEntry(1, 1, 0, 0, "a.txt"),            // exists: stays
      FileEntry(1, 2, 0, 0, "b.txt"),            // missing: dropped
      FileEntry(1, 3, 0, 0, "sub"),              // a folder is no file: dropped
      FileEntry(1, 4, 0, 0, "a?b"),              // Windows: a pattern, whose file can't be told; Linux: no such file
      FileEntry(1, 5, 0, 0, name128),            // a cut name names no file
      FileEntry(1, 6, 0, 0, "c.txt"),            // exists: stays
      FileEntry(1, 7, 0, 0, "missing-after"),    // outside the run: stays
  };
  const std::vector<TFileEntry> table = FileTable;
  DropMissingFileEntries(RowRun(1, 6));
#ifdef _WIN32
  // A name with "?" never vanishes: whether its file is there can't be told.
  EXPECT_EQ(Groups(), (std::vector<std::uint32_t>{0, 1, 4, 6, 7}));
#else
  EXPECT_EQ(Groups(), (std::vector<std::uint32_t>{0, 1, 6, 7}));
#endif
  EXPECT_EQ(FileEntryPath(FileTable[1]), tree.Path("a.txt"));

  // Picked rows with gaps: only they are looked at; the missing files
  // between and around them stay.
  FileTable = table;
  DropMissingFileEntries(TRowSet{1, 2, 5, 6});
  EXPECT_EQ(Groups(), (std::vector<std::uint32_t>{0, 1, 3, 4, 6, 7}));
}

// Every layout of four entries, each naming a file that is there or not and
// flagged as maybe there or known gone: an entry stays exactly when it is
// flagged and its file is there, whatever was removed before it.
TEST_F(TableEditTest, EachEntryOfTheWalkGoesByItsOwnFlag) {
  TTempTree tree;
  tree.File("there", "x");
  FolderTable[1].Name.Assign(tree.RootName());
  constexpr std::uint32_t kRun = 4;
  for (std::uint32_t layout = 0; layout < (1u << (2 * kRun)); ++layout) {
    // The table: one entry before the run and one after it, both gone, which
    // stay because they are outside it.
    FileTable = {FileEntry(1, 0, 0, 0, "gone")};
    std::vector<bool> flags;
    std::vector<std::uint32_t> left = {0};
    for (std::uint32_t i = 0; i < kRun; ++i) {
      const bool there = (layout >> (2 * i) & 1) != 0;
      const bool flagged = (layout >> (2 * i + 1) & 1) != 0;
      FileTable.push_back(FileEntry(1, i + 1, 0, 0, there ? "there" : "gone"));
      flags.push_back(flagged);
      if (there && flagged) left.push_back(i + 1);
    }
    FileTable.push_back(FileEntry(1, kRun + 1, 0, 0, "gone"));
    left.push_back(kRun + 1);
    DropMissingFileEntries(RowRun(1, kRun), &flags);
    EXPECT_EQ(Groups(), left) << "layout " << layout;
  }
}

// Loaded rows whose path the system would take for another one: the check
// refuses them without looking at that other file, the open commands get no
// path, and the walk after a delete keeps them (whether their file is there
// can't be told by that path). A file of the same relative path below the
// working folder must not count for them.
TEST_F(TableEditTest, RowsWhosePathReadsAsAnotherAreRefusedUntested) {
  TTempTree tree;
  tree.File("victim.txt", "v");
  tree.File("r/victim.txt", "v");
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  std::filesystem::current_path(tree.Root());
#ifdef _WIN32
  const std::string relative = "r";                 // no drive: the working folder's
  const char* rewritten[] = {"victim.txt.", "victim.txt ", "CON", "NUL.txt"};
#else
  const std::string relative = "r";
  const char* rewritten[] = {".", ".."};
#endif
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, relative), FolderEntry(0, tree.RootName()),
                 FolderEntry(2, "r"), FolderEntry(3, ".."), FolderEntry(0, tree.Path("r/."))};
  FileTable = {FileEntry(1, 0, 0, 0, "victim.txt"), FileEntry(4, 1, 0, 0, "victim.txt"),
               FileEntry(5, 2, 0, 0, "victim.txt")};
  std::vector<TRefusal> reasons = {TRefusal::NotFullPath, TRefusal::NameNotAsRead, TRefusal::NameNotAsRead};
  for (const char* name : rewritten) {
    FileTable.push_back(FileEntry(2, 3, 0, 0, name));
    reasons.push_back(TRefusal::NameNotAsRead);
  }
  // A sound row: it is deleted (its record's time and size are the file's).
  const std::string sound = tree.Path("r/victim.txt");
  platform::FileFacts facts;
  ASSERT_TRUE(platform::GetFileFacts(Real(sound), facts));
  FileTable.push_back(FileEntry(3, 9, platform::ToLocalDosDateTime(facts.LastWrite), 1, "victim.txt"));
  reasons.push_back(TRefusal::None);
  const std::uint32_t n = static_cast<std::uint32_t>(FileTable.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    platform::RealPath path;
    EXPECT_EQ(FileEntryPathFault(FileTable[i], path), reasons[i]) << path.Utf8;
    EXPECT_EQ(path.Utf8, platform::AnsiToUtf8(FileEntryPath(FileTable[i])));
    const TRowVerdict verdict = LookAtRow(FileTable[i]);
    EXPECT_EQ(verdict.Verdict, reasons[i] == TRefusal::None ? TVerdict::HandOver : TVerdict::Refused) << path.Utf8;
    EXPECT_EQ(verdict.Reason, reasons[i]) << path.Utf8;
    EXPECT_EQ(verdict.Looked, reasons[i] == TRefusal::None) << "another file was looked at: " << path.Utf8;
  }
  platform::RealPath folder;
  EXPECT_EQ(FolderPathFault(FileTable[0], folder), TRefusal::NotFullPath);
  EXPECT_EQ(folder.Utf8, relative + platform::kPathSeparator);
  EXPECT_EQ(FolderPathFault(FileTable[n - 1], folder), TRefusal::None);
  EXPECT_EQ(folder.Utf8, platform::AnsiToUtf8(tree.FolderPath("r")));
  tree.Remove("r/victim.txt");
  DropMissingFileEntries(RowRun(0, n));
  EXPECT_EQ(FileTable.size(), n - 1);  // only the sound row, its file gone
  std::filesystem::current_path(workingFolder);
}

// The check before a delete of a row the scan made: the file must still be
// the one listed, of the size and time the scan listed; a row loaded from a
// file (no facts of the scan) must have the size and time its record holds.
TEST_F(TableEditTest, AFileChangedSinceTheScanIsNotDeleted) {
  struct Case {
    const char* what;
    int change;  // 0 none, 1 same size other bytes a minute later, 2 grown, its time kept, 3 time only,
                 // 4 another file of the same bytes and time moved over it, 5 same size other bytes,
                 // its time put back
    TRefusal scanned, loaded;  // None: handed over
  } const cases[] = {
      {"rewritten in place, its time put back", 5, TRefusal::Changed, TRefusal::None},
      {"unchanged", 0, TRefusal::None, TRefusal::None},
      {"rewritten a moment later", 1, TRefusal::Changed, TRefusal::NotAsSaved},
      {"grown, its time kept", 2, TRefusal::Changed, TRefusal::NotAsSaved},
      {"touched", 3, TRefusal::Changed, TRefusal::NotAsSaved},
      // A loaded row knows no identity: the same size and time are all it has.
      {"replaced by a copy of it", 4, TRefusal::Replaced, TRefusal::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempTree tree;
    const std::string path = tree.File("a.txt", "aaaa");
    const auto listed = std::chrono::file_clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(path, listed);
    RunScan({tree.Root()}, Criteria(0));
    ASSERT_EQ(FileTable.size(), 1u);
    ASSERT_TRUE(EntryFacts.Listed(FileTable[0]));
    // The change time has whatever grain the file system keeps: past it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (c.change == 1 || c.change == 5) tree.File("a.txt", "bbbb");
    if (c.change == 2) tree.File("a.txt", "aaaaa");
    if (c.change == 4) std::filesystem::rename(tree.File("copy.txt", "aaaa"), path);
    const int later[] = {0, 60, 0, 4, 0, 0};  // seconds
    if (c.change != 0) std::filesystem::last_write_time(path, listed + std::chrono::seconds(later[c.change]));
    for (const bool loaded : {false, true}) {
      SCOPED_TRACE(loaded ? "loaded" : "scanned");
      if (loaded) EntryFacts.Clear();  // as a loaded row: its record alone
      const TRefusal expected = loaded ? c.loaded : c.scanned;
      const TRowVerdict verdict = LookAtRow(FileTable[0]);
      EXPECT_EQ(verdict.Verdict, expected == TRefusal::None ? TVerdict::HandOver : TVerdict::Refused);
      EXPECT_EQ(verdict.Reason, expected) << RefusalText(verdict.Reason);
      EXPECT_EQ(verdict.Path.Utf8, platform::AnsiToUtf8(path));
    }
  }
}

// Rows that name one path twice, against comparing every pair of whole
// real paths: paths spelt by roots that hold several names, by chains of
// folders, in other letter cases (Windows), at every depth of a long chain,
// and by own names kept beside the tables (whose 8-bit names, all "?",
// are alike where the names are not).
TEST_F(TableEditTest, PathsNamedTwiceAsWholePathsCompare) {
  const char sep = platform::kPathSeparator;
  const std::string s(1, sep);
  std::mt19937 random(7);
  std::size_t named = 0;
  for (int round = 0; round < 50; ++round) {
    FolderTable = {FolderEntry(0, ""), FolderEntry(0, "R"), FolderEntry(0, "R" + s + "a"),
                   FolderEntry(1, "a"), FolderEntry(3, "b"), FolderEntry(0, "R" + s + "a" + s + "b"),
                   FolderEntry(2, "B"), FolderEntry(0, "R" + s + "A")};
    // A long chain below R, and a root that spells its tenth folder.
    std::string chain = "R";
    for (int depth = 0; depth < 40; ++depth) {
      FolderTable.push_back(FolderEntry(depth == 0 ? 1 : static_cast<std::int32_t>(FolderTable.size() - 1), "c"));
      chain += s + "c";
      if (depth == 9) FolderTable.push_back(FolderEntry(0, chain));
    }
    FileTable.clear();
    TOwnNames ownNames;
    ownNames.Folders = {{4, "\xCE\xA9"}, {6, "\xCF\x89"}};  // "Ω" and "ω" stand for "b" and "B"
    const char* names[] = {"x", "X", "y", "b", "xy"};
    const char* own[] = {"\xCE\xA6", "\xCF\x86", "\xE5\xA0\xB1"};  // "Φ", "φ", "報"
    const int rows = 30;
    for (int i = 0; i < rows; ++i) {
      const auto folder = static_cast<std::int32_t>(1 + random() % (FolderTable.size() - 1));
      const int pick = static_cast<int>(random() % 8);
      FileTable.push_back(FileEntry(folder, static_cast<std::uint32_t>(i), 0, 0, pick < 5 ? names[pick] : "?"));
      if (pick >= 5) ownNames.Files.emplace_back(static_cast<std::uint32_t>(i), own[pick - 5]);
    }
    EntryFacts.Adopt(ownNames);
    TRowSet picked;
    for (std::uint32_t i = 0; i < rows; ++i)
      if (random() % 3 == 0) picked.push_back(i);
    std::vector<bool> expected;
    for (const std::uint32_t r : picked) {
      bool twice = false;
      const std::string key = platform::RealPathKey(RealFilePath(FileTable[r]).Utf8);
      for (std::uint32_t j = 0; j < rows; ++j)
        twice = twice || (j != r && platform::RealPathKey(RealFilePath(FileTable[j]).Utf8) == key);
      expected.push_back(twice);
      named += twice ? 1 : 0;
    }
    EXPECT_EQ(PathsNamedTwice(picked), expected) << "round " << round;
  }
  EXPECT_GT(named, 20u);  // the rounds hold such rows
}

}  // namespace
