// The walk on several threads against the walk on the worker alone, on a
// tree deep and wide enough that the helpers list far ahead: the same
// tables byte for byte, the same file identities, the same reports; and a
// stop during the walk ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "engine/FolderLister.h"
#include "tests/support/ScanFixture.h"

namespace {

// The walk's tables as the worker leaves them before matching begins.
struct TWalkImage {
  std::vector<TFolderEntry> Folders;
  std::vector<TFileEntry> Files;
  std::vector<platform::FileIdentity> Identities;  // each row's, as EntryFacts keeps it
};

bool SameBytes(const TWalkImage& a, const TWalkImage& b) {
  auto same = [](const auto& x, const auto& y) {
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
  };
  return same(a.Folders, b.Folders) && same(a.Files, b.Files) && a.Identities == b.Identities;
}

// One scan with the given number of listing threads: its reports, and its
// tables as they stood when matching began.
struct TWalkRun {
  std::vector<TRecordedReport> Events;
  TWalkImage Walk;
};

TWalkRun Scan(const std::vector<std::string>& roots, bool subfolders, unsigned threads) {
  TWalkRun run;
  TRecorder recorder(Operation(scantext::kMatch), [&run] {
    run.Walk = {FolderTable, FileTable, {}};
    for (const TFileEntry& e : FileTable) run.Walk.Identities.push_back(EntryFacts.Identity(e));
  });
  SetWalkThreads(threads);
  RunScan(roots, Criteria(3), subfolders, recorder);
  SetWalkThreads(0);
  run.Events = recorder.Events;
  return run;
}

// A tree of some 1,200 folders up to 7 deep, 0 to 5 files in each, names in
// varying case, a few hard links and, on Linux, folder links that reach
// folders a second time (loops to an ancestor, links to a cousin) and
// links to files.
class ParallelWalk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new TTempTree;
    std::mt19937 random(10);
    std::vector<std::string> folders = {""};
    std::vector<std::string> files;
    for (std::size_t at = 0; at < folders.size() && folders.size() < 1200; ++at) {
      const std::string parent = folders[at];
      const int depth = parent.empty() ? 0 : 1 + static_cast<int>(std::count(parent.begin(), parent.end(), '/'));
      const int subs = depth == 0 ? 8 : depth >= 7 ? 0 : static_cast<int>(random() % (depth < 2 ? 8 : 5));
      for (int s = 0; s < subs; ++s) {
        const std::string name = (random() % 3 == 0 ? "Dir" : "dir") + std::to_string(s);
        folders.push_back(parent.empty() ? name : parent + "/" + name);
        tree_->MakeFolder(folders.back());
      }
    }
    for (const std::string& folder : folders) {
      const int count = static_cast<int>(random() % 6);
      for (int f = 0; f < count; ++f) {
        const std::string rel = (folder.empty() ? "" : folder + "/") + "file" + std::to_string(f) +
                                (random() % 2 ? ".TXT" : ".txt");
        if (!files.empty() && random() % 12 == 0 && tree_->HardLink(files[random() % files.size()], rel))
          continue;
        tree_->File(rel, std::string(random() % 5, 'x'));
        files.push_back(rel);
      }
    }
#ifndef _WIN32
    for (int l = 0; l < 25; ++l) {
      const std::string& from = folders[1 + random() % (folders.size() - 1)];
      const std::string& to = folders[random() % folders.size()];
      const std::string link = tree_->Path(from + "/link" + std::to_string(l));
      EXPECT_EQ(symlink(tree_->Path(to).c_str(), link.c_str()), 0);
      const std::string fileLink = tree_->Path(from + "/flink" + std::to_string(l));
      EXPECT_EQ(symlink(tree_->Path(files[random() % files.size()]).c_str(), fileLink.c_str()), 0);
    }
#endif
    folders_ = new std::vector<std::string>(folders);
  }
  static void TearDownTestSuite() {
    delete tree_;
    delete folders_;
  }
  // The roots: the whole tree, a folder inside it, and a folder inside it
  // spelt in other letter case (on Windows the same folder, reached twice).
  static std::vector<std::string> Roots() {
    std::string other = (*folders_)[5];
    std::transform(other.begin(), other.end(), other.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return {tree_->Root(), tree_->FolderPath((*folders_)[3]), tree_->FolderPath(other)};
  }
  static TTempTree* tree_;
  static std::vector<std::string>* folders_;
};
TTempTree* ParallelWalk::tree_ = nullptr;
std::vector<std::string>* ParallelWalk::folders_ = nullptr;

TEST_F(ParallelWalk, SameTablesAndReportsAsOneThread) {
#ifdef _WIN32
  const int kRepeats = 1;  // every listing costs more under Wine
#else
  const int kRepeats = 3;
#endif
  for (const bool subfolders : {true, false}) {
    const TWalkRun one = Scan(Roots(), subfolders, 1);
    ASSERT_GT(one.Walk.Files.size(), subfolders ? 2500u : 0u);
    for (const unsigned threads : {2u, 4u, 16u, 0u}) {
      for (int repeat = 0; repeat < kRepeats; ++repeat) {
        SCOPED_TRACE(::testing::Message() << "subfolders " << subfolders << ", threads " << threads
                                          << ", run " << repeat);
        const TWalkRun many = Scan(Roots(), subfolders, threads);
        EXPECT_EQ(many.Walk.Folders.size(), one.Walk.Folders.size());
        EXPECT_EQ(many.Walk.Files.size(), one.Walk.Files.size());
        ASSERT_TRUE(SameBytes(many.Walk, one.Walk));
        ASSERT_EQ(many.Events, one.Events);
      }
    }
  }
}

// A stop requested at one folder's progress text: nothing more is walked or
// reported, the tables are emptied, and the scan ends in a fraction of the
// time a whole walk takes, however far ahead the helpers had listed.
TEST_F(ParallelWalk, StopEndsTheWalkAtOnce) {
  using TClock = std::chrono::steady_clock;
  const TWalkRun whole = Scan(Roots(), true, 1);
  ASSERT_GT(whole.Walk.Folders.size(), 1000u);
  std::vector<TRecordedReport> progress;
  for (const TRecordedReport& e : whole.Events)
    if (e.Kind == TRecordedReport::kProgress) progress.push_back(e);
  auto seconds = [](TClock::duration d) { return std::chrono::duration<double>(d).count(); };
  double wholeTime = 1e9;
  for (int r = 0; r < 3; ++r) {
    const auto start = TClock::now();
    RunScan(Roots(), Criteria(3), true);
    wholeTime = std::min(wholeTime, seconds(TClock::now() - start));
  }
  for (const unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(::testing::Message() << "threads " << threads);
    const TRecordedReport& at = progress[30];
    double stopTime = 1e9;  // from the request to the end of the scan
    for (int r = 0; r < 3; ++r) {
      TClock::time_point requested;
      TRecorder recorder(at, [&requested] {
        requested = TClock::now();
        StopRequested = true;
      });
      SetWalkThreads(threads);
      const bool stopped = RunScan(Roots(), Criteria(3), true, recorder);
      stopTime = std::min(stopTime, seconds(TClock::now() - requested));
      SetWalkThreads(0);
      EXPECT_TRUE(stopped);
      std::vector<TRecordedReport> expected(whole.Events.begin(),
                                   std::find(whole.Events.begin(), whole.Events.end(), at) + 1);
      expected.push_back(Idle());
      expected.push_back(Operation(scantext::kStopped));
      ASSERT_EQ(recorder.Events, expected);
      EXPECT_TRUE(FolderTable.empty() && FileTable.empty());
    }
    EXPECT_LT(stopTime, wholeTime / 5) << "whole scan " << wholeTime << " s";
  }
}

// A stop requested at a big folder's progress text ends its listing part
// way, whichever thread lists it: the scan ends long before that one
// listing would.
TEST(ParallelWalkStop, EndsTheListingOfABigFolderPartWay) {
  using TClock = std::chrono::steady_clock;
#ifdef _WIN32
  const int kFiles = 3000;  // every file made costs more under Wine
#else
  const int kFiles = 20000;
#endif
  TTempTree tree;
  tree.File("a/one", "1");
  for (int f = 0; f < kFiles; ++f) tree.File("big/f" + std::to_string(f), "");
  const std::vector<std::string> roots = {tree.Root()};
  auto seconds = [](TClock::duration d) { return std::chrono::duration<double>(d).count(); };
  double wholeTime = 1e9;
  for (int r = 0; r < 3; ++r) {
    SetWalkThreads(1);
    const auto start = TClock::now();
    RunScan(roots, Criteria(3), true);
    wholeTime = std::min(wholeTime, seconds(TClock::now() - start));
  }
  // The root is folder 1, then a and big in the order the system lists them.
  const TWalkRun whole = Scan(roots, true, 1);
  ASSERT_EQ(whole.Walk.Folders.size(), 4u);
  const std::string big = whole.Walk.Folders[2].Name.View() == "big" ? "2" : "3";
  for (const unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(::testing::Message() << "threads " << threads);
    // From a stop request at the given progress text to the end of the scan,
    // the least of three.
    auto stopTime = [&](const std::string& text) {
      double least = 1e9;
      for (int r = 0; r < 3; ++r) {
        TClock::time_point requested;
        TRecorder recorder(Progress(text), [&requested] {
          requested = TClock::now();
          StopRequested = true;
        });
        SetWalkThreads(threads);
        EXPECT_TRUE(RunScan(roots, Criteria(3), true, recorder));
        least = std::min(least, seconds(TClock::now() - requested));
        EXPECT_EQ(recorder.Events.back(), Operation(scantext::kStopped));
      }
      return least;
    };
    // A stop at the first folder costs what the threads' own start and end
    // cost (a few milliseconds under Wine); a listing that ran to its end
    // would take most of a whole scan beyond that.
    const double atFirst = stopTime("1 из 1 ");
    const double atBig = stopTime(big + " из 3 ");
    EXPECT_LT(atBig, atFirst + wholeTime / 5)
        << "whole scan " << wholeTime << " s, a stop at the first folder " << atFirst << " s";
  }
  SetWalkThreads(0);
}

}  // namespace

namespace {

// While the walk is slow to take them, the listings made ahead stay within
// their bound in bytes (beyond it only the listings under way, one folder
// each): a tree of many big folders is not held all at once.
TEST(ParallelWalkHeld, ListingsMadeAheadStayWithinTheirBytes) {
#ifdef _WIN32
  const int kFolders = 24, kFiles = 40;  // every file made costs more under Wine
#else
  const int kFolders = 40, kFiles = 60;
#endif
  TTempTree tree;
  for (int d = 0; d < kFolders; ++d) {
    for (int f = 0; f < kFiles; ++f) tree.File("d" + std::to_string(d) + "/f" + std::to_string(f), "");
  }
  StopRequested = false;  // a stop test before may have left it set
  constexpr unsigned kThreads = 4;
  constexpr std::size_t kBound = 32 * 1024;  // about three of these folders' listings
  TFolderLister lister(kThreads, kBound);
  for (int d = 0; d < kFolders; ++d) lister.Add(Real(tree.FolderPath("d" + std::to_string(d))));
  // The helpers list ahead as far as they may before the walk takes any.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::size_t largest = 0;
  for (int d = 1; d <= kFolders; ++d) {
    TListedFolder& listed = lister.Take(static_cast<std::size_t>(d));
    ASSERT_TRUE(listed.Opened) << listed.Path;
    EXPECT_EQ(listed.Files.size(), static_cast<std::size_t>(kFiles)) << listed.Path;
    largest = std::max(largest, TFolderLister::BytesOf(listed));
  }
  ASSERT_LT(kBound + kThreads * largest, kFolders * largest) << "the tree would fit the bound";
  EXPECT_LE(lister.MostHeldBytes(), kBound + kThreads * largest);
}

}  // namespace
