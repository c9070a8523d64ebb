// Replacing copies by hard links on the disk: a pair of files and what may
// have happened to them since the scan, and what the replacement makes of
// it: the copy's path reaching the kept file, or both files exactly as they
// were and no temporary name left; the rows that leave the table and the
// bytes that come back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/HardLinks.h"
#include "engine/Selection.h"
#include "engine/Shared.h"
#include "platform/FileIo.h"
#include "tests/support/Entries.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// ---- the files ---------------------------------------------------------------

// The file's bytes; nullopt where there is none.
std::optional<std::string> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<platform::FileIdentity> IdentityOf(const std::string& path) {
  platform::FileIdentity id;
  if (!FileIdentityAt(Real(path), id)) return std::nullopt;
  return id;
}

platform::FileTime LastWrite(const std::string& path) {
  platform::FileFacts facts;
  EXPECT_TRUE(platform::GetFileFacts(Real(path), facts)) << path;
  return facts.LastWrite;
}

void SetLastWrite(const std::string& path, platform::FileTime time) {
#ifdef _WIN32
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32)};
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
#else
  constexpr std::int64_t kUnixEpochIn1601 = 11644473600LL, kTicks = 10'000'000;
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(time / kTicks - kUnixEpochIn1601), static_cast<long>(time % kTicks) * 100}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
  ASSERT_EQ(LastWrite(path), time);
}

void SetReadOnly(const std::string& path, bool readOnly) {
#ifdef _WIN32
  SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
#else
  chmod(path.c_str(), readOnly ? 0444 : 0644);
#endif
}

// Writes other bytes of the same length into the file, its time put back.
void ChangeKeepingSizeAndTime(const std::string& path) {
  const platform::FileTime time = LastWrite(path);
  std::string bytes = *Bytes(path);
  bytes[bytes.size() / 2] ^= 0x20;
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
  SetLastWrite(path, time);
}

// The names the replacement takes for a while, left in folder.
std::vector<std::string> TemporaryNames(const std::string& folder) {
  std::vector<std::string> names;
  platform::DirectoryListing listing;
  platform::DirEntry entry;
  if (listing.Open(Real(folder)))
    while (listing.Next(entry))
      if (entry.Name.starts_with("~sverkol-")) names.push_back(entry.Name);
  return names;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind(platform::kPathSeparator) + 1); }

// The folder on another file system that the test run made (a tmpfs; under
// Wine the drive S:), ending in the separator; "" where there is none.
std::string OtherVolume() {
  const char* folder = std::getenv("SVERKOL_OTHER_VOLUME");
  if (folder == nullptr || *folder == '\0') return {};
  std::string path = folder;
  if (path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
  platform::DirectoryListing listing;
  return listing.Open(Real(path)) ? path : std::string();
}

// ---- the rows ------------------------------------------------------------------

std::uint32_t RowOf(const std::string& path) {
  for (std::uint32_t i = 0; i < FileTable.size(); ++i)
    if (FileEntryPath(FileTable[i]) == path) return i;
  ADD_FAILURE() << "no row of " << path;
  return 0;
}

// Rows as a result file gives them, with no scan's facts: the two files as
// one group, each in a folder of its own under the tree's root.
void LoadedRows(const TTempTree& tree, const std::vector<std::string>& relative) {
  EntryFacts.Clear();
  FolderTable = {TFolderEntry{}, FolderEntry(0, tree.RootName())};
  FileTable.clear();
  for (const std::string& name : relative) {
    const std::size_t slash = name.find('/');
    FolderTable.push_back(FolderEntry(1, name.substr(0, slash)));
    const std::string path = tree.Path(name);
    FileTable.push_back(FileEntry(static_cast<std::int32_t>(FolderTable.size() - 1), 1,
                                  platform::ToLocalDosDateTime(LastWrite(path)),
                                  static_cast<std::int32_t>(Bytes(path)->size()), name.substr(slash + 1)));
  }
  MatchCriteria = {1, 1, 0};
}

// ---- a pair and what happens to it -------------------------------------------------

struct TPair {
  const TTempTree& Tree;
  std::string Kept, Copy;  // full paths
};

struct TPairCase {
  const char* What;
  std::function<void(const TPair&)> After = nullptr;  // done after the scan
  TLinkOutcome Outcome;
  TMatchCriteria Criteria = {0, 0, 1};
  bool Loaded = false;       // rows without a scan's facts, as a result file gives them
  bool BothChosen = false;   // every row of the group chosen
  bool OtherVolume = false;  // the copy on another file system
  bool CopyDiffers = false;  // the copy's bytes differ from the start (same size)
  bool CopyLonger = false;   // the copy is a byte longer from the start
  std::function<void()> Seams = nullptr;  // seams set while the replacement runs
  std::string CopyName = "a.bin";         // the kept file's is a.bin
  const char* Placeholder = nullptr;      // the name the scan's listings take for a placeholder's
  bool FreesNothing = false;              // the copy's bytes stay under another name
};

std::string placeholderName;
bool IsPlaceholderName(std::string_view name) { return name == placeholderName; }

const std::string kContent = std::string(300000, 'k') + "the end";

// Seams' stand-ins.
bool RenameRefused(const platform::RealPath&, const platform::RealPath&) { return false; }
platform::LinkResult NoLinksHere(const platform::RealPath&, const platform::RealPath&) {
  return platform::LinkResult::NotSupported;  // what a FAT volume answers
}
platform::LinkResult CopyInstead(const platform::RealPath&, const platform::RealPath& link) {
  std::ofstream(link.Utf8, std::ios::binary) << kContent;  // the kept file's bytes
  return platform::LinkResult::Made;
}
std::string touchedOnLink;  // a file whose time changes as a link is made
platform::LinkResult LinkAfterATouch(const platform::RealPath& existing, const platform::RealPath& link) {
  SetLastWrite(touchedOnLink, LastWrite(touchedOnLink) + 20'000'000);
  return platform::MakeHardLink(existing, link);
}

// The kept file's time moved as the link is made: once its bytes were
// compared with the copy's.
platform::LinkResult LinkAfterTouchingTheKeptFile(const platform::RealPath& existing,
                                                  const platform::RealPath& link) {
  SetLastWrite(existing.Utf8, LastWrite(existing.Utf8) + 20'000'000);
  return platform::MakeHardLink(existing, link);
}

void MakeNames(const TPair& pair, int count) {
  pair.Tree.MakeFolder("names");
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(pair.Tree.HardLink("keep/a.bin", "names/n" + std::to_string(i))) << i;
}

class HardLinkPairs : public ::testing::Test {
 protected:
  void TearDown() override {
    FileTable.clear();
    FolderTable.clear();
    EntryFacts.Clear();
  }
};

TEST_F(HardLinkPairs, ReplaceOnlyWhereNothingCanBeLost) {
  using O = TLinkOutcome;
  std::vector<TPairCase> cases = {
      {.What = "a plain pair", .Outcome = O::Replaced},
      {.What = "a pair found by name and size alone", .Outcome = O::Replaced, .Criteria = {1, 1, 0}},
      {.What = "a loaded pair", .Outcome = O::Replaced, .Loaded = true},
      {.What = "the copy read-only", .After = [](const TPair& p) { SetReadOnly(p.Copy, true); },
       .Outcome = O::ReadOnly},
      {.What = "the kept file read-only", .After = [](const TPair& p) { SetReadOnly(p.Kept, true); },
       .Outcome = O::ReadOnly},
      {.What = "the copy on another volume", .Outcome = O::OtherVolume, .OtherVolume = true},
      {.What = "the copy changed after the scan, its size and time put back",
       .After = [](const TPair& p) { ChangeKeepingSizeAndTime(p.Copy); }, .Outcome = O::BytesDiffer},
      {.What = "the kept file changed after the scan, its size and time put back",
       .After = [](const TPair& p) { ChangeKeepingSizeAndTime(p.Kept); }, .Outcome = O::BytesDiffer},
      {.What = "a result by name and size alone whose bytes differ", .Outcome = O::BytesDiffer,
       .Criteria = {1, 1, 0}, .CopyDiffers = true},
      {.What = "a result by name alone whose sizes differ", .Outcome = O::BytesDiffer, .Criteria = {1, 0, 0},
       .CopyLonger = true},
      {.What = "a loaded result whose bytes differ", .Outcome = O::BytesDiffer, .Loaded = true,
       .CopyDiffers = true},
      {.What = "the copy replaced by another file of the same bytes and time",
       .After =
           [](const TPair& p) {
             const std::string other = p.Tree.File("copy/other", kContent);
             SetLastWrite(other, LastWrite(p.Copy));
             ASSERT_TRUE(platform::RenameOver(Real(other), Real(p.Copy)));
           },
       .Outcome = O::Changed},
      {.What = "the kept file gone", .After = [](const TPair& p) { p.Tree.Remove("keep/a.bin"); },
       .Outcome = O::Changed},
      {.What = "the copy gone", .After = [](const TPair& p) { p.Tree.Remove("copy/a.bin"); },
       .Outcome = O::Changed},
      {.What = "a group whose every row is chosen", .Outcome = O::NoKeptFile, .BothChosen = true},
      {.What = "a loaded pair that is one file already",
       .After =
           [](const TPair& p) {
             p.Tree.Remove("copy/a.bin");
             ASSERT_TRUE(p.Tree.HardLink("keep/a.bin", "copy/a.bin"));
           },
       .Outcome = O::AlreadyOne, .Loaded = true},
      {.What = "the kept file with 1022 names", .After = [](const TPair& p) { MakeNames(p, 1021); },
       .Outcome = O::Replaced},
      {.What = "the kept file with 1023 names", .After = [](const TPair& p) { MakeNames(p, 1022); },
       .Outcome = O::TooManyLinks},
      {.What = "a failure between the link and the rename", .Outcome = O::Failed,
       .Seams = [] { RenameOverFunction = RenameRefused; }},
      {.What = "a volume that makes no hard links", .Outcome = O::NoHardLinks,
       .Seams = [] { MakeHardLinkFunction = NoLinksHere; }},
      {.What = "a link that is a copy of the kept file", .Outcome = O::Failed,
       .Seams = [] { MakeHardLinkFunction = CopyInstead; }},
      {.What = "the copy changed once its bytes were compared", .Outcome = O::Changed,
       .Seams = [] { MakeHardLinkFunction = LinkAfterATouch; }},
      {.What = "the kept file changed once its bytes were compared", .Outcome = O::Changed,
       .Seams = [] { MakeHardLinkFunction = LinkAfterTouchingTheKeptFile; }},
      {.What = "the copy a placeholder", .Outcome = O::NotPlain, .Criteria = {0, 1, 0}, .CopyName = "b.bin",
       .Placeholder = "b.bin"},
      {.What = "the kept file a placeholder", .Outcome = O::NotPlain, .Criteria = {0, 1, 0},
       .CopyName = "b.bin", .Placeholder = "a.bin"},
      {.What = "a loaded copy whose name may have been cut", .Outcome = O::PathRefused, .Loaded = true,
       .CopyName = std::string(128, 'c')},
      {.What = "the copy with another name of its own",
       .After = [](const TPair& p) { ASSERT_TRUE(p.Tree.HardLink("copy/a.bin", "another name")); },
       .Outcome = O::Replaced, .FreesNothing = true},
  };
#ifndef _WIN32
  cases.push_back({.What = "the copy moved away and a symbolic link to it put in its place",
                   .After =
                       [](const TPair& p) {
                         const std::string moved = p.Tree.MakeFolder("moved") + "a.bin";
                         ASSERT_EQ(std::rename(p.Copy.c_str(), moved.c_str()), 0);
                         ASSERT_EQ(symlink(moved.c_str(), p.Copy.c_str()), 0);
                       },
                   .Outcome = O::NotPlain});
#endif
  const std::string other = OtherVolume();
  int pairs = 0;
  for (const TPairCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTempTree tree;
    TPair pair{tree, tree.File("keep/a.bin", kContent), {}};
    std::string copyContent = kContent;
    if (c.CopyDiffers) copyContent.back() = '!';
    if (c.CopyLonger) copyContent += '!';
    std::vector<std::string> roots{tree.Root()};
    if (c.OtherVolume) {
      if (other.empty()) {
        std::printf("no folder on another volume (SVERKOL_OTHER_VOLUME): \"%s\" left out\n", c.What);
        continue;
      }
      const std::string folder = other + "pair-" + std::to_string(++pairs) + platform::kPathSeparator;
      roots.push_back(folder);
      std::filesystem::remove_all(folder);
      pair.Copy = folder + c.CopyName;
      std::filesystem::create_directories(folder);
      std::ofstream(pair.Copy, std::ios::binary) << copyContent;
      ASSERT_NE(IdentityOf(pair.Copy)->Volume, IdentityOf(pair.Kept)->Volume) << "not another volume";
    } else {
      pair.Copy = tree.File("copy/" + c.CopyName, copyContent);
    }
    if (c.Loaded) {
      LoadedRows(tree, {"keep/a.bin", "copy/" + c.CopyName});
    } else {
      placeholderName = c.Placeholder ? c.Placeholder : "";
      const TScopedSeam<decltype(platform::PlaceholderSeam)> placeholders{platform::PlaceholderSeam,
                                                                          IsPlaceholderName};
      ASSERT_FALSE(RunScan(roots, c.Criteria));
    }
    ASSERT_EQ(FileTable.size(), 2u);
    const std::uint32_t copyRow = RowOf(pair.Copy);
    if (c.After) c.After(pair);

    // What is there now, which every outcome but a replacement leaves.
    const std::optional<std::string> keptBytes = Bytes(pair.Kept), copyBytes = Bytes(pair.Copy);
    const std::optional<platform::FileIdentity> keptId = IdentityOf(pair.Kept), copyId = IdentityOf(pair.Copy);
    {
      const TScopedSeam<decltype(RenameOverFunction)> rename{RenameOverFunction, RenameOverFunction};
      const TScopedSeam<decltype(MakeHardLinkFunction)> link{MakeHardLinkFunction, MakeHardLinkFunction};
      touchedOnLink = pair.Copy;
      if (c.Seams) c.Seams();
      const TRowSet rows = c.BothChosen ? TRowSet{0, 1} : TRowSet{copyRow};
      const TLinkReport report = ReplaceWithHardLinks(rows);
      ASSERT_EQ(report.Outcomes.size(), rows.size());
      for (const TLinkOutcome outcome : report.Outcomes) EXPECT_EQ(outcome, c.Outcome);
      EXPECT_EQ(report.Of(c.Outcome), rows.size());
      const bool gone = c.Outcome == O::Replaced || c.Outcome == O::AlreadyOne;
      EXPECT_EQ(FileTable.size(), gone ? 1u : 2u) << "the rows replaced leave the table";
      EXPECT_EQ(report.BytesFreed, c.Outcome == O::Replaced && !c.FreesNothing ? kContent.size() : 0u);
    }

    // The kept file as it was, whatever happened; the copy's path its
    // second name, or the copy exactly as it was.
    EXPECT_EQ(Bytes(pair.Kept), keptBytes);
    EXPECT_EQ(IdentityOf(pair.Kept), keptId);
    if (c.Outcome == O::Replaced) {
      EXPECT_EQ(IdentityOf(pair.Copy), keptId);
      EXPECT_EQ(Bytes(pair.Copy), keptBytes);
    } else {
      EXPECT_EQ(IdentityOf(pair.Copy), copyId);
      EXPECT_EQ(Bytes(pair.Copy), copyBytes);
    }
    EXPECT_EQ(TemporaryNames(FolderOf(pair.Copy)), std::vector<std::string>{});
    EXPECT_EQ(TemporaryNames(FolderOf(pair.Kept)), std::vector<std::string>{});
    for (const std::string& path : {pair.Kept, pair.Copy}) SetReadOnly(path, false);
    if (c.OtherVolume) std::filesystem::remove_all(FolderOf(pair.Copy));
  }
}

std::string keptTouched;  // the kept file, whose time changes at the first rename
bool RenameAfterTheKeptFileChanged(const platform::RealPath& from, const platform::RealPath& to) {
  if (!keptTouched.empty()) SetLastWrite(keptTouched, LastWrite(keptTouched) + 20'000'000);
  keptTouched.clear();
  return platform::RenameOver(from, to);
}

// The kept file changes once its first copy is replaced: it is no longer
// the file listed, and takes no more names.
TEST_F(HardLinkPairs, AKeptFileThatChangesMeanwhileTakesNoMoreNames) {
  TTempTree tree;
  const std::string kept = tree.File("a/x.bin", kContent);
  tree.Files({{"b/x.bin", kContent}, {"c/x.bin", kContent}});
  ASSERT_FALSE(RunScan({tree.Root()}, {0, 0, 1}));
  ASSERT_EQ(FileTable.size(), 3u);
  // a/x.bin the first row, the kept file of the other two.
  std::swap(FileTable[0], FileTable[RowOf(kept)]);
  keptTouched = kept;
  const TScopedSeam<decltype(RenameOverFunction)> rename{RenameOverFunction, RenameAfterTheKeptFileChanged};
  const TLinkReport report = ReplaceWithHardLinks({1, 2});
  EXPECT_EQ(report.Outcomes, (std::vector<TLinkOutcome>{TLinkOutcome::Replaced, TLinkOutcome::Changed}));
  EXPECT_EQ(FileTable.size(), 2u);
}

#ifdef _WIN32
// A program holds the kept file open without letting its names go: a link
// made to it could be neither renamed nor removed, so none is made.
TEST_F(HardLinkPairs, AKeptFileHeldSoThatNoNameCouldGoGetsNoLink) {
  TTempTree tree;
  const std::string kept = tree.File("keep/a.bin", kContent), copy = tree.File("copy/a.bin", kContent);
  ASSERT_FALSE(RunScan({tree.Root()}, {0, 0, 1}));
  HANDLE held = CreateFileA(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::optional<platform::FileIdentity> copyId = IdentityOf(copy);
  const TLinkReport report = ReplaceWithHardLinks({RowOf(copy)});
  CloseHandle(held);
  EXPECT_EQ(report.Outcomes, std::vector<TLinkOutcome>{TLinkOutcome::Failed});
  EXPECT_EQ(IdentityOf(copy), copyId);
  EXPECT_EQ(TemporaryNames(FolderOf(copy)), std::vector<std::string>{});
}
#endif

// Every copy of a group becomes a name of the one kept file; what is left
// holds no duplicate and nothing to free.
TEST_F(HardLinkPairs, CopiesOfSeveralGroupsBecomeNamesOfTheirKeptFiles) {
  TTempTree tree;
  tree.Files({{"a/x.bin", kContent}, {"b/x.bin", kContent}, {"c/d/x.bin", kContent},
              {"a/y.txt", "yyyy"}, {"b/y.txt", "yyyy"}, {"alone.txt", "not a copy"}});
  ASSERT_FALSE(RunScan({tree.Root()}, {0, 0, 1}));
  ASSERT_EQ(FileTable.size(), 5u);
  std::vector<std::string> kept;  // each group's first row's path
  for (std::size_t i = 0; i < FileTable.size(); ++i)
    if (i == 0 || FileTable[i].Group != FileTable[i - 1].Group) kept.push_back(FileEntryPath(FileTable[i]));
  ASSERT_EQ(kept.size(), 2u);
  std::vector<std::pair<std::string, std::string>> copies;  // copy, its kept file
  const TRowSet rows = SelectAllButOne(TKeepRule::First);
  for (const std::uint32_t row : rows)
    copies.emplace_back(FileEntryPath(FileTable[row]), FileEntryPath(FileTable[KeptRows({row})[0]]));
  ASSERT_EQ(copies.size(), 3u);
  const TLinkPlan plan = PlanHardLinks(rows);
  EXPECT_EQ(plan.Files, 3u);
  EXPECT_EQ(plan.Bytes, SelectedBytes(rows));

  const TLinkReport report = ReplaceWithHardLinks(rows);
  EXPECT_EQ(report.Of(TLinkOutcome::Replaced), 3u);
  EXPECT_EQ(report.Left(), 0u);
  EXPECT_EQ(report.BytesFreed, 2 * kContent.size() + 4);
  for (const auto& [copy, keptPath] : copies) EXPECT_EQ(IdentityOf(copy), IdentityOf(keptPath)) << copy;
  std::vector<std::string> left;
  for (const TFileEntry& e : FileTable) left.push_back(FileEntryPath(e));
  EXPECT_EQ(left, kept);
  const TResultSummary summary = SummarizeResult();
  EXPECT_EQ(summary.Groups, 0u);
  EXPECT_EQ(summary.BytesToFree, 0u);
  // Again: every row chosen is its group's only one now.
  const TLinkReport again = ReplaceWithHardLinks({0, 1});
  EXPECT_EQ(again.Of(TLinkOutcome::NoKeptFile), 2u);
  EXPECT_EQ(FileTable.size(), 2u);
}

// The kept file of a chosen row: its group's first row in table order that
// is not chosen, whatever order the table is in.
TEST_F(HardLinkPairs, TheKeptFileIsTheFirstRowOfTheGroupNotChosen) {
  FolderTable = {TFolderEntry{}, FolderEntry(0, "root")};
  FileTable.clear();
  for (const std::uint32_t group : {2u, 1u, 2u, 0u, 1u, 2u, 3u})
    FileTable.push_back(FileEntry(1, group, 0, 10, "f"));
  const struct {
    TRowSet Rows;
    std::vector<std::uint32_t> Kept;
  } cases[] = {
      {{2, 5}, {0, 0}},
      {{0}, {2}},
      {{0, 2}, {5, 5}},
      {{0, 2, 5}, {kNoKeptRow, kNoKeptRow, kNoKeptRow}},  // the whole group
      {{1, 3, 6}, {4, kNoKeptRow, kNoKeptRow}},             // group 0, a group of one
      {{4, 9}, {1, kNoKeptRow}},                            // a row past the table's end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Rows));
    EXPECT_EQ(KeptRows(c.Rows), c.Kept);
  }
  const TLinkPlan plan = PlanHardLinks({1, 3, 6});
  EXPECT_EQ(plan.Files, 1u);
  EXPECT_EQ(plan.Bytes, 10u);
  EXPECT_EQ(plan.WithoutKept, 2u);
}

}  // namespace
