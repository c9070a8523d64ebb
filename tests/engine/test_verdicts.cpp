// The verdicts on the rows a delete or the console's --select would hand
// on: rows through links are never handed over, rows that are one file
// count as one file however their paths are spelt, a group keeps a copy
// only in a row whose file is still what it lists, and the files are asked
// on helper threads with the progress told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Selection.h"
#include "engine/Verdicts.h"
#include "platform/Links.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The folder of link trees that make_link_trees.sh made for the test run.
std::string LinkTrees() { return RunFolder("SVERKOL_LINK_TREES"); }

// The row of FileTable whose path ends in relative (with '/' between names).
std::size_t RowEndingIn(std::string relative) {
  std::replace(relative.begin(), relative.end(), '/', platform::kPathSeparator);
  for (std::size_t i = 0; i < FileTable.size(); ++i)
    if (RealFilePath(FileTable[i]).Utf8.ends_with(std::string(1, platform::kPathSeparator) + relative)) return i;
  ADD_FAILURE() << "no row for " << relative;
  return 0;
}

// Under Wine a link to a file looks like a plain file: the test names it.
bool WineFileLinks(std::string_view name) { return name == "l.bin" || name == "b_flink"; }

// Rows a scan found through links, to a file and to a folder, that lead
// outside the folder scanned: none is handed over, and each is named so;
// what they lead to still counts as a copy, so deleting the plain file of
// their group leaves no group without one.
TEST(Verdicts, NoRowThroughALinkIsHandedOver) {
  const std::string trees = LinkTrees();
  if (trees.empty()) GTEST_SKIP() << "no link trees made (SVERKOL_LINK_TREES)";
#ifdef _WIN32
  const TScopedSeam<decltype(platform::LinkSeam)> fileLinks(platform::LinkSeam, WineFileLinks);
#endif
  const struct {
    const char* Folder;
    std::vector<std::pair<const char*, TVerdict>> Rows;
  } cases[] = {
      {"outside/in",
       {{"l.bin", TVerdict::Refused}, {"c.bin", TVerdict::HandOver}, {"ext/f1", TVerdict::Refused},
        {"ext/f2", TVerdict::Refused}}},
      {"two-links/in", {{"b_flink", TVerdict::Refused}, {"copy", TVerdict::HandOver}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    std::string root = trees + c.Folder + platform::kPathSeparator;
    std::replace(root.begin(), root.end(), '/', platform::kPathSeparator);
    RunScan({root}, Criteria(4));
    ASSERT_EQ(FileTable.size(), c.Rows.size());
    const TVerdicts verdicts = JudgeRows(RowRun(0, static_cast<std::uint32_t>(FileTable.size())));
    for (const auto& [relative, expected] : c.Rows) {
      SCOPED_TRACE(relative);
      const TRowVerdict& v = verdicts.Rows[RowEndingIn(relative)];
      EXPECT_EQ(v.Verdict, expected) << RefusalText(v.Reason);
      if (expected == TVerdict::Refused) EXPECT_EQ(v.Reason, TRefusal::Link);
    }
    EXPECT_EQ(verdicts.LastCopyGroups, std::vector<std::uint64_t>{});
    // A loaded row knows nothing of the scan: it is asked all the same.
    EntryFacts.Clear();
    const TRowVerdict loaded = LookAtRow(FileTable[RowEndingIn(c.Rows.front().first)]);
    EXPECT_EQ(loaded.Verdict, TVerdict::Refused);
    EXPECT_EQ(loaded.Reason, TRefusal::Link);
  }
}

// One file of a loaded result under two spellings: natively through a
// link to its folder given as a root (a root is taken as given), under
// Wine by its folder's short 8.3 form. The rows count as one file: a
// delete of one spelling takes the other's file too, so the group keeps a
// copy only where another file is its copy still.
TEST(Verdicts, RowsThatAreOneFileCountAsOne) {
  TTempTree tree;
  const std::string file = tree.File("a long folder name/x.bin", "same");
  const std::string copy = tree.File("b/copy.bin", "same");
  const std::string changed = tree.File("b/changed.bin", "same");
#ifdef _WIN32
  char shortForm[4096] = {};
  const DWORD got = GetShortPathNameA(tree.Path("a long folder name").c_str(), shortForm, sizeof shortForm);
  ASSERT_GT(got, 0u);
  ASSERT_LT(got, sizeof shortForm);
  const std::string other(shortForm, got);
  ASSERT_NE(other, tree.Path("a long folder name"));
#else
  const std::string other = tree.Path("alias");
  std::filesystem::create_directory_symlink(tree.Path("a long folder name"), other);
#endif
  const std::string sep(1, platform::kPathSeparator);
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, tree.Path("a long folder name")), FolderEntry(0, other),
                 FolderEntry(0, tree.Path("b"))};
  const TFileEntry a = LoadedRow(1, 1, file), spelt = LoadedRow(2, 1, other + sep + "x.bin"),
                   b = LoadedRow(3, 1, copy);
  TFileEntry lying = LoadedRow(3, 1, changed);
  lying.Size = 5;  // the result says 5 bytes: the file there is no copy of it
  TFileEntry lyingToo = LoadedRow(3, 1, copy);
  lyingToo.Size = 5;
  using V = TVerdict;
  const struct {
    const char* What;
    std::vector<TFileEntry> Rows;
    TRowSet Selected;
    std::vector<V> Verdicts;
    bool LastCopy;  // the group would keep none
  } cases[] = {
      {"one spelling of two", {a, spelt}, {1}, {V::HandOver}, true},
      {"both spellings", {a, spelt}, {0, 1}, {V::HandOver, V::WithAnother}, true},
      {"one spelling, and a copy elsewhere", {a, spelt, b}, {1}, {V::HandOver}, false},
      {"the copy and one spelling, the other left", {a, spelt, b}, {0, 2}, {V::HandOver, V::HandOver}, true},
      {"a row left whose file is no copy", {a, lying}, {0}, {V::HandOver}, true},
      {"the lying row itself", {a, lying}, {1}, {V::Refused}, false},
      // Nothing would go: no last copy to ask about.
      {"the whole group selected, none of it as saved", {lying, lyingToo}, {0, 1}, {V::Refused, V::Refused}, false},
      {"two files, one left", {a, b}, {0}, {V::HandOver}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FileTable = c.Rows;
    EntryFacts.Clear();
    const TVerdicts verdicts = JudgeRows(c.Selected);
    ASSERT_EQ(verdicts.Rows.size(), c.Verdicts.size());
    for (std::size_t k = 0; k < c.Verdicts.size(); ++k) {
      EXPECT_EQ(verdicts.Rows[k].Verdict, c.Verdicts[k]) << k << ": " << RefusalText(verdicts.Rows[k].Reason);
      if (c.Verdicts[k] == V::WithAnother) EXPECT_EQ(verdicts.Rows[k].SameAs, 0u);
    }
    EXPECT_EQ(verdicts.LastCopyGroups, c.LastCopy ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{});
    // Where no last copy may go (the console's --select), every row of that
    // file stays, and says why.
    const std::vector<std::uint64_t> none;
    TJudgeTerms terms;
    terms.LastCopiesAccepted = &none;
    const TVerdicts strict = JudgeRows(c.Selected, terms);
    for (std::size_t k = 0; k < c.Verdicts.size(); ++k) {
      if (c.LastCopy) {
        EXPECT_EQ(strict.Rows[k].Verdict, V::Refused) << k;
        EXPECT_EQ(strict.Rows[k].Reason, TRefusal::LastCopy) << k;
      } else {
        EXPECT_EQ(strict.Rows[k].Verdict, c.Verdicts[k]) << k;
      }
    }
    // Accepted, the group's rows go.
    const std::vector<std::uint64_t> group = {1};
    terms.LastCopiesAccepted = &group;
    EXPECT_EQ(JudgeRows(c.Selected, terms).Rows[0].Verdict, c.Verdicts[0]);
  }
  EXPECT_EQ(JudgeRows({0}).Rows[0].Reason, TRefusal::None);
  FileTable = {a, lying};
  EXPECT_EQ(JudgeRows({1}).Rows[0].Reason, TRefusal::NotAsSaved);
}

// Many rows: the files are asked on helper threads, and the calling thread
// hears how far they are, ending with every one done.
TEST(Verdicts, ManyRowsAreCheckedWithTheProgressTold) {
  TTempTree tree;
  for (int i = 0; i < 400; ++i) tree.File("f" + std::to_string(i % 7) + "/" + std::to_string(i), "x");
  RunScan({tree.Root()}, Criteria(4));
  ASSERT_EQ(FileTable.size(), 400u);
  TRowSet rows = SelectAllButOne(TKeepRule::First);
  ASSERT_EQ(rows.size(), 399u);
  tree.File("f3/3", "changed!");
  std::vector<std::pair<std::size_t, std::size_t>> told;
  TJudgeTerms terms;
  terms.Progress = [&](std::size_t done, std::size_t total) { told.emplace_back(done, total); };
  const TVerdicts verdicts = JudgeRows(rows, terms);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), (std::pair<std::size_t, std::size_t>{400, 400}));  // the row kept is asked too
  for (std::size_t k = 1; k < told.size(); ++k) EXPECT_LE(told[k - 1].first, told[k].first);
  std::size_t handed = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const TRowVerdict& v = verdicts.Rows[k];
    handed += v.Verdict == TVerdict::HandOver ? 1 : 0;
    EXPECT_EQ(v.Path, RealFilePath(FileTable[rows[k]]));
    if (v.Verdict != TVerdict::HandOver) EXPECT_EQ(v.Reason, TRefusal::Changed) << v.Path;
  }
  EXPECT_EQ(handed, 398u);
}

}  // namespace
