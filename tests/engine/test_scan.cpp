// The scan's set-up, its phases and end states, stop requests at every
// report, and files that can't be read, vanish or are larger than 4 GiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>
#include <new>
#include <stdexcept>
#include <set>
#include <string>
#include <thread>

#include "engine/Match.h"
#include "engine/ProgressText.h"
#include "platform/Platform.h"
#include "tests/support/Reference.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/ScopedSeam.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const std::string kSep(1, platform::kPathSeparator);

std::vector<std::string> RootNames() {
  std::vector<std::string> names;
  for (std::size_t i = 1; i < FolderTable.size(); ++i) {
    EXPECT_EQ(FolderTable[i].ParentIndex, 0);
    names.emplace_back(FolderTable[i].Name.View());
  }
  return names;
}

struct TBeginCase {
  const char* What;
  std::vector<std::string> Folders;
  bool Subfolders;
  std::vector<std::string> Roots;
};

TEST(BeginScan, RootsFromTheListedFolders) {
  const std::string s = kSep;
  const std::string root128 = "C:" + s + std::string(125, 'n') + s;  // 128 without the separator
  const std::string root129 = "C:" + s + std::string(126, 'n') + s;
  const std::vector<TBeginCase> cases = {
      {"a folder inside an earlier one is reached from it",
       {"C:" + s + "A" + s, "C:" + s + "A" + s + "B" + s, "C:" + s + "A" + s + "B" + s + "C" + s},
       true,
       {"C:" + s + "A"}},
      {"without subfolders every listed folder is a root",
       {"C:" + s + "A" + s, "C:" + s + "A" + s + "B" + s},
       false,
       {"C:" + s + "A", "C:" + s + "A" + s + "B"}},
      {"only folders listed before count",
       {"C:" + s + "A" + s + "B" + s, "C:" + s + "A" + s},
       true,
       {"C:" + s + "A" + s + "B", "C:" + s + "A"}},
      {"a longer name is not inside a shorter one",
       {"C:" + s + "Data" + s, "C:" + s + "Data2" + s},
       true,
       {"C:" + s + "Data", "C:" + s + "Data2"}},
      {"the prefix test is exact, case included",
       {"C:" + s + "a" + s, "C:" + s + "A" + s + "B" + s},
       true,
       {"C:" + s + "a", "C:" + s + "A" + s + "B"}},
      {"a folder listed twice is not shorter than itself",
       {"C:" + s + "A" + s, "C:" + s + "A" + s},
       true,
       {"C:" + s + "A", "C:" + s + "A"}},
      {"a drive's root, and everything on the drive inside it",
       {"D:" + s, "D:" + s + "x" + s, "C:" + s},
       true,
       {"D:", "C:"}},
      // Cut, it would name another folder: such a folder is not scanned.
      {"a root longer than 128 characters is left out",
       {root129, "C:" + s + "A" + s},
       true,
       {"C:" + s + "A"}},
      {"a root of 128 characters is kept whole", {root128}, true, {root128.substr(0, 128)}},
      {"no folders", {}, true, {}},
  };
  for (const TBeginCase& c : cases) {
    FileTable.assign(3, TFileEntry{});
    FolderTable.assign(5, TFolderEntry{});
    BeginScan(c.Folders, Criteria(5), c.Subfolders);
    EXPECT_EQ(RootNames(), c.Roots) << c.What;
    EXPECT_TRUE(FileTable.empty()) << c.What;
    EXPECT_EQ(ScanSubfolders, c.Subfolders) << c.What;
    EXPECT_EQ(MatchCriteria.SameName, 1);
    EXPECT_EQ(MatchCriteria.SameSize, 0);
    EXPECT_EQ(MatchCriteria.SameContent, 1);
  }
}

// A small tree with duplicates in the root and in a subfolder.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.MakeFolder("sub");
    tree.File("a", "same");
    tree.File("b", "same");
    tree.File("c", "diff");
    tree.File("sub/d", "same");
    tree.File("sub/e", "other");
  }
  TTempTree tree;
};

TEST_F(ScanTest, ReportsAndTablesOfAWholeScan) {
  TRecorder reports;
  RunScan({tree.Root()}, Criteria(6), true, reports);
  std::vector<TRecordedReport> expected = {Operation("Сканирование папок"), Progress("1 из 1 "),
                                  Progress("2 из 2 "), Operation("Сравнение файлов")};
  for (int j = 0; j < 5; ++j) expected.push_back(Progress(std::to_string(j) + " из 4 "));
  expected.push_back(Operation("Обработка результата"));
  for (int idx = 4; idx >= 0; --idx) expected.push_back(Progress(std::to_string(idx) + " "));
  expected.push_back(Operation("Сортировка"));
  expected.push_back(Operation("Найдено 3 дублирующихся файлов"));
  expected.push_back(Idle());
  EXPECT_EQ(reports.Events, expected);

  ASSERT_EQ(FileTable.size(), 3u);
  std::map<std::string, std::uint32_t> groups;
  for (const TFileEntry& f : FileTable) {
    groups[BuildFolderPath(f.FolderIndex) + std::string(f.Name.View())] = f.Group;
  }
  EXPECT_EQ(groups, (std::map<std::string, std::uint32_t>{
                        {tree.Path("a"), 1}, {tree.Path("b"), 1}, {tree.Path("sub/d"), 1}}));
}

// A stop requested at each report in turn: during the first three phases
// the scan ends as stopped, from "Сортировка" on it runs to its end; either
// way exactly as the plainly written scan does.
TEST_F(ScanTest, StopAtEveryReport) {
  for (const int bits : {6, 1, 0}) {
    StopRequested = false;
    TRecorder full;
    ReferenceScan({tree.Root(), tree.FolderPath("sub")}, Criteria(bits), false, full);
    const auto sorting = std::find(full.Events.begin(), full.Events.end(), Operation("Сортировка"));
    ASSERT_NE(sorting, full.Events.end()) << ::testing::PrintToString(full.Events);
    for (std::size_t k = 0; k < full.Events.size(); ++k) {
      const TRecordedReport trigger = full.Events[k];
      const bool before = full.Events.begin() + static_cast<std::ptrdiff_t>(k) < sorting;
      StopRequested = false;
      TRecorder expected(trigger);
      ReferenceScan({tree.Root(), tree.FolderPath("sub")}, Criteria(bits), false, expected);
      const TTables expectedTables = TTables::Take();

      TRecorder actual(trigger);
      const bool stopped = RunScan({tree.Root(), tree.FolderPath("sub")}, Criteria(bits), false, actual);
      SCOPED_TRACE(::testing::Message() << "stop at " << trigger << " (#" << k << "), criteria " << bits);
      EXPECT_EQ(stopped, before);
      EXPECT_EQ(actual.Events, expected.Events);
      EXPECT_EQ(Difference(expectedTables, TTables::Take()), "");
      EXPECT_EQ(actual.IdleCount(), 1);
      if (before) {
        EXPECT_TRUE(FolderTable.empty());
        EXPECT_TRUE(FileTable.empty());
        ASSERT_GE(actual.Events.size(), 2u);
        EXPECT_EQ(actual.Events.back(), Operation("Сканирование прервано"));
        EXPECT_EQ(actual.Events[actual.Events.size() - 2], Idle());
      } else {
        EXPECT_EQ(actual.Phases(), full.Phases());
      }
    }
  }
  StopRequested = false;
}

TEST_F(ScanTest, StopsAtPhaseStartsLeaveNoProgressBehind) {
  struct TCase {
    TRecordedReport Trigger;
    std::vector<TRecordedReport> Tail;  // the reports after the trigger
  };
  const std::vector<TCase> cases = {
      {Operation("Сканирование папок"), {Idle(), Operation("Сканирование прервано")}},
      {Progress("1 из 1 "), {Idle(), Operation("Сканирование прервано")}},
      {Operation("Сравнение файлов"), {Idle(), Operation("Сканирование прервано")}},
      {Progress("4 из 4 "), {Idle(), Operation("Сканирование прервано")}},
      {Operation("Обработка результата"), {Idle(), Operation("Сканирование прервано")}},
      {Progress("0 "), {Idle(), Operation("Сканирование прервано")}},
      {Operation("Сортировка"), {Operation("Найдено 3 дублирующихся файлов"), Idle()}},
  };
  for (const TCase& c : cases) {
    TRecorder reports(c.Trigger);
    RunScan({tree.Root()}, Criteria(4), true, reports);
    const auto at = std::find(reports.Events.begin(), reports.Events.end(), c.Trigger);
    ASSERT_NE(at, reports.Events.end()) << c.Trigger;
    EXPECT_EQ(std::vector<TRecordedReport>(at + 1, reports.Events.end()), c.Tail) << c.Trigger;
  }
  StopRequested = false;
}

TEST(ScanEndings, TooFewFilesAndNoDuplicates) {
  TTempTree tree;
  tree.MakeFolder("empty");
  tree.MakeFolder("one");
  tree.File("one/only", "x");
  tree.MakeFolder("distinct");
  tree.File("distinct/a", "1");
  tree.File("distinct/b", "22");
  tree.File("distinct/c", "333");
  {
    TRecorder reports;
    RunScan({tree.FolderPath("empty"), tree.FolderPath("missing")}, Criteria(7), true, reports);
    EXPECT_EQ(reports.Events,
              (std::vector<TRecordedReport>{Operation("Сканирование папок"), Progress("1 из 2 "),
                                   Progress("2 из 2 "), Operation("Дублирующихся файлов не найдено"),
                                   Idle()}));
    EXPECT_EQ(FolderTable.size(), 3u);
    EXPECT_TRUE(FileTable.empty());
  }
  {
    TRecorder reports;
    RunScan({tree.FolderPath("one")}, Criteria(0), true, reports);
    EXPECT_EQ(reports.Phases(), (std::vector<TRecordedReport>{Operation("Сканирование папок"),
                                                     Operation("Дублирующихся файлов не найдено"),
                                                     Idle()}));
    ASSERT_EQ(FileTable.size(), 1u);
    EXPECT_EQ(FileTable[0].Group, 0u);
    EXPECT_EQ(FileTable[0].Name.View(), "only");
    EXPECT_EQ(FileTable[0].Size, 1);
  }
  for (const int bits : {1, 2, 4, 7}) {
    TRecorder reports;
    RunScan({tree.FolderPath("distinct")}, Criteria(bits), true, reports);
    EXPECT_EQ(reports.Phases(),
              (std::vector<TRecordedReport>{Operation("Сканирование папок"), Operation("Сравнение файлов"),
                                   Operation("Обработка результата"), Operation("Сортировка"),
                                   Operation("Найдено 0 дублирующихся файлов"), Idle()}))
        << bits;
    EXPECT_TRUE(FileTable.empty());
    EXPECT_EQ(FolderTable.size(), 2u);
  }
  {
    // No criterion: everything found is one group.
    TRecorder reports;
    RunScan({tree.Root()}, Criteria(0), true, reports);
    ASSERT_EQ(FileTable.size(), 4u);
    for (const TFileEntry& f : FileTable) EXPECT_EQ(f.Group, 1u);
  }
}

std::map<std::string, std::uint32_t> GroupsByName() {
  std::map<std::string, std::uint32_t> groups;
  for (const TFileEntry& f : FileTable) groups[std::string(f.Name.View())] = f.Group;
  return groups;
}

// No file of the scan may stay open: each one can be opened exclusively
// (Windows) or the process holds as many descriptors as before (POSIX).
class TOpenFiles {
 public:
  TOpenFiles() : before_(Count()) {}
  void ExpectNoneLeft(const std::vector<std::string>& paths) const {
#ifdef _WIN32
    for (const std::string& path : paths) {
      HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_NE(h, INVALID_HANDLE_VALUE) << path << " is still open";
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
#else
    (void)paths;
    EXPECT_EQ(Count(), before_);
#endif
  }

 private:
  static int Count() {
#ifdef _WIN32
    return 0;
#else
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
      while (readdir(d) != nullptr) ++n;
      closedir(d);
    }
    return n;
#endif
  }
  int before_;
};

// The share of the content comparison: reported only while files are
// compared, never shrinking, ending at the whole, which is the bytes of
// every file that shares its size with another (by name and size alone,
// none at all).
TEST(ScanProgress, TheShareOfTheContentComparisonEndsAtTheCandidatesBytes) {
  TTempTree tree;
  const std::string big(200000, 'b');  // two blocks
  tree.Files({{"a1", std::string(100, 'a')}, {"s/a2", std::string(100, 'a')},
              {"s/a3", std::string(99, 'a') + "x"}, {"b1", std::string(5000, 'b')},
              {"s/b1", std::string(5000, 'c')}, {"c1", big}, {"s/c2", big}, {"lone", "1234567"},
              {"e1", ""}, {"s/e2", ""}});
  const std::uint64_t candidates = 3 * 100 + 2 * 5000 + 2 * 200000;
  struct TShares : TRecorder {
    void ShowShare(std::uint64_t done, std::uint64_t total) override {
      Shares.push_back({done, total});
      PhaseOfShare.push_back(Phases().back().Text);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Shares;
    std::vector<std::string> PhaseOfShare;
  };
  for (const int criteria : {4, 5, 6, 7, 3}) {
    SCOPED_TRACE(Describe(Criteria(criteria), true));
    TShares reports;
    ASSERT_FALSE(RunScan({tree.Root()}, Criteria(criteria), true, reports));
    if (!(criteria & 4)) {
      EXPECT_TRUE(reports.Shares.empty());
      continue;
    }
    const std::uint64_t total = criteria & 1 ? 2 * 5000 : candidates;  // by name too: b1 alone
    ASSERT_FALSE(reports.Shares.empty());
    EXPECT_EQ(reports.Shares.back(), std::make_pair(total, total));
    for (std::size_t i = 0; i < reports.Shares.size(); ++i) {
      EXPECT_EQ(reports.Shares[i].second, total);
      EXPECT_EQ(reports.PhaseOfShare[i], "Сравнение файлов");
      if (i > 0) EXPECT_GT(reports.Shares[i].first, reports.Shares[i - 1].first);
    }
  }
}

// A fault on the way ends the scan as a stop does (the tables emptied, idle
// once, the stopped phase text), and then, unlike a stop, one report says
// that the scan failed and why. Running out of memory ends it as stopped.
// Each progress text is the number and its ending, whatever the last text
// was: a number one above or below it (stepped in place, across a carry or
// a borrow), the same one, a jump, a total that changes or goes, and the
// ends of the number range.
TEST(ScanProgress, EveryTextIsTheNumberAndItsEnding) {
  constexpr std::uint64_t kMost = ~std::uint64_t{0};
  struct TStep {
    enum { kTotal, kNoTotal, kFormat } Kind;
    std::uint64_t Value;
  };
  const auto up = [](std::uint64_t from, std::uint64_t to) {
    std::vector<TStep> steps;
    for (std::uint64_t v = from; v <= to; ++v) steps.push_back({TStep::kFormat, v});
    return steps;
  };
  const auto down = [](std::uint64_t from, std::uint64_t to) {
    std::vector<TStep> steps;
    for (std::uint64_t v = from + 1; v-- > to;) steps.push_back({TStep::kFormat, v});
    return steps;
  };
  const auto join = [](std::vector<TStep> a, const std::vector<TStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* what;
    std::vector<TStep> steps;
  } cases[] = {
      {"counting up past 9, 99, 999", join({{TStep::kTotal, 1105}}, up(0, 1105))},
      {"counting down past 1000, 100, 10 to 0", join({{TStep::kNoTotal, 0}}, down(0, 1105))},
      {"up, down, the same, jumps",
       {{TStep::kTotal, 20}, {TStep::kFormat, 8}, {TStep::kFormat, 9}, {TStep::kFormat, 10}, {TStep::kFormat, 9},
        {TStep::kFormat, 9}, {TStep::kFormat, 10}, {TStep::kFormat, 11}, {TStep::kFormat, 100},
        {TStep::kFormat, 3}, {TStep::kFormat, 2}, {TStep::kFormat, 1}, {TStep::kFormat, 0}, {TStep::kFormat, 1}}},
      {"the total grows between texts, and goes",
       {{TStep::kTotal, 1}, {TStep::kFormat, 1}, {TStep::kTotal, 2}, {TStep::kFormat, 2}, {TStep::kTotal, 2},
        {TStep::kFormat, 2}, {TStep::kTotal, 10}, {TStep::kFormat, 3}, {TStep::kNoTotal, 0}, {TStep::kFormat, 3},
        {TStep::kFormat, 4}, {TStep::kTotal, 1000000}, {TStep::kFormat, 3}}},
      {"the ends of the range",
       {{TStep::kNoTotal, 0}, {TStep::kFormat, kMost - 1}, {TStep::kFormat, kMost}, {TStep::kFormat, 0},
        {TStep::kFormat, kMost}, {TStep::kFormat, kMost - 1}, {TStep::kTotal, kMost}, {TStep::kFormat, kMost}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TProgressText text;
    std::string ending;
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      const TStep& step = c.steps[k];
      if (step.Kind == TStep::kTotal) {
        text.SetTotal(step.Value);
        ending = " из " + std::to_string(step.Value) + " ";
      } else if (step.Kind == TStep::kNoTotal) {
        text.SetNoTotal();
        ending = " ";
      } else {
        ASSERT_EQ(text.Format(step.Value), std::to_string(step.Value) + ending) << "step " << k;
      }
    }
  }
}

TEST(ScanFailures, AWorkerThatThrowsEndsStoppedAndSaysWhy) {
  TTempTree tree;
  tree.Files({{"a", "same"}, {"b", "same"}});
  const std::string failed(scantext::kFailedPrefix);
  const struct {
    const char* What;
    void (*Fault)();
    std::string Failure;  // "": none reported
  } cases[] = {
      {"an error", +[] { throw std::runtime_error("disk on fire"); }, failed + "disk on fire"},
      {"something thrown that is no exception", +[] { throw 42; }, failed + std::string(scantext::kUnknownFault)},
      {"out of memory", +[] { throw std::bad_alloc(); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TScopedSeam seam(BeforeMatchingSeam, c.Fault);
    TRecorder reports;
    EXPECT_TRUE(RunScan({tree.Root()}, Criteria(4), true, reports));
    EXPECT_TRUE(FolderTable.empty() && FileTable.empty());
    std::vector<TRecordedReport> phases = {Operation(scantext::kWalk), Operation(scantext::kMatch), Idle(),
                                           Operation(scantext::kStopped)};
    if (!c.Failure.empty()) phases.push_back(Failure(c.Failure));
    EXPECT_EQ(reports.Phases(), phases);
  }
  // The seam gone, the next scan is whole.
  TRecorder again;
  EXPECT_FALSE(RunScan({tree.Root()}, Criteria(4), true, again));
  EXPECT_EQ(FileTable.size(), 2u);
}

TEST(ScanFailures, AFileThatCantBeOpenedMatchesNothingByContent) {
  TTempTree tree;
  tree.Files({{"a", "content"}, {"b", "content"}, {"c", "content"}, {"e1", ""}, {"e2", ""}});
#ifdef _WIN32
  // Held open by another program that shares nothing.
  HANDLE lock = CreateFileA(tree.Path("b").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  const std::string unreadable = "b";
#else
  // Running as root, permissions don't stop a read; a FIFO (size 0, not a
  // folder) is never opened for reading.
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  const std::string unreadable = "fifo";
#endif
  const TOpenFiles open;
  TRecorder reports;
  RunScan({tree.Root()}, Criteria(4), true, reports);
#ifdef _WIN32
  CloseHandle(lock);
#endif
  // The scan ends normally; only the unreadable file drops out. The
  // listing's order decides the numbers, so compare the partition.
  std::map<std::string, std::uint32_t> groups = GroupsByName();
  EXPECT_EQ(groups.count(unreadable), 0u);
  EXPECT_EQ(reports.IdleCount(), 1);
  EXPECT_EQ(reports.Events.back(), Idle());
  EXPECT_EQ(groups.size(), unreadable == "b" ? 4u : 5u);
  EXPECT_NE(groups["a"], 0u);
  EXPECT_EQ(groups["a"], groups["c"]);
  EXPECT_EQ(groups["e1"], groups["e2"]);
  EXPECT_NE(groups["a"], groups["e1"]);
  if (unreadable != "b") {
    EXPECT_EQ(groups["a"], groups["b"]);
  }
  open.ExpectNoneLeft({tree.Path("a"), tree.Path("b"), tree.Path("c")});
}

TEST(ScanFailures, AFileThatVanishedAfterTheWalkMatchesNothingByContent) {
  TTempTree tree;
  tree.Files({{"a", "content"}, {"c", "content"}, {"e", ""}});
  for (const int bits : {4, 6}) {
    // Each pass removes b and d once the walk has listed them.
    tree.File("b", "content");
    tree.File("d", "");
    TRecorder reports(Operation("Сравнение файлов"), [&] {
      tree.Remove("b");
      tree.Remove("d");
    });
    const TOpenFiles open;
    RunScan({tree.Root()}, Criteria(bits), true, reports);
    std::map<std::string, std::uint32_t> groups = GroupsByName();
    SCOPED_TRACE(bits);
    EXPECT_EQ(groups.count("b"), 0u);
    EXPECT_EQ(groups.count("d"), 0u);
    EXPECT_EQ(groups.count("e"), 0u);  // its only partner vanished
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_NE(groups["a"], 0u);
    EXPECT_EQ(groups["a"], groups["c"]);
    EXPECT_EQ(reports.Events.back(), Idle());
    open.ExpectNoneLeft({tree.Path("a"), tree.Path("c"), tree.Path("e")});
  }
}

// A path that has come to name another file since the walk listed it (the
// file replaced) is no row of that file: it matches nothing by content.
TEST(ScanFailures, AFileReplacedAfterTheWalkMatchesNothingByContent) {
  TTempTree tree;
  tree.Files({{"a", "1111"}, {"b", "2222"}, {"new", "1111"}});
  TRecorder reports(Operation("Сравнение файлов"), [&] {
    // Made before the old file goes, so the system can't give it its number.
#ifdef _WIN32
    ASSERT_TRUE(MoveFileExA(tree.Path("new").c_str(), tree.Path("b").c_str(), MOVEFILE_REPLACE_EXISTING));
#else
    ASSERT_EQ(std::rename(tree.Path("new").c_str(), tree.Path("b").c_str()), 0);
#endif
  });
  RunScan({tree.Root()}, Criteria(4), true, reports);
  EXPECT_TRUE(FileTable.empty()) << "b, replaced by a copy of a, matched it";
}

// Real lengths decide, not the stored low 32 bits: files of exactly 4 GiB
// have the Size of empty ones, files of 4 GiB + 3 that of 3-byte ones.
// A pipe (one with no writer, one held open by a writer that never writes)
// and devices beside four empty files: only the files on the disk are
// compared, and nothing waits for the pipe. The Windows build can't make a
// pipe or a device link itself under Wine: the test's fixture makes them in
// the folder it names in SVERKOL_SPECIAL_FILES.
TEST(ScanFailures, OnlyFilesOnTheDiskAreCompared) {
#ifdef _WIN32
  char unixFolder[1024];
  const DWORD n = GetEnvironmentVariableA("SVERKOL_SPECIAL_FILES", unixFolder, sizeof unixFolder);
  if (n == 0 || n >= sizeof unixFolder) GTEST_SKIP() << "no folder of pipes and devices made";
  std::string root = std::string("Z:") + unixFolder + "/";
  std::replace(root.begin(), root.end(), '/', '\\');
  for (const char* name : {"e1", "e2", "e3", "e4"}) {
    const HANDLE h = CreateFileA((root + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  // The writer that never writes; a write frees a read that waits for it.
  const HANDLE writer = CreateFileA((root + "held").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const auto release = [&] {
    DWORD put = 0;
    WriteFile(writer, "x", 1, &put, nullptr);
  };
  const auto close = [&] { CloseHandle(writer); };
#else
  TTempTree tree;
  const std::string root = tree.Root();
  for (const char* name : {"e1", "e2", "e3", "e4"}) tree.File(name, "");
  ASSERT_EQ(mkfifo(tree.Path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(tree.Path("held").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", tree.Path("null").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", tree.Path("zero").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("pipe").c_str(), tree.Path("to-pipe").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("loop").c_str(), tree.Path("loop").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("nowhere").c_str(), tree.Path("dangling").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = tree.Path("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const int writer = open(tree.Path("held").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const auto release = [&] { EXPECT_EQ(write(writer, "x", 1), 1); };
  const auto close = [&] {
    ::close(writer);
    ::close(sock);
  };
#endif
  // None of them opens as a file to read, the pipe with a writer neither.
  for (const char* name : {"pipe", "held", "null", "zero"}) {
    platform::ReadOnlyFile f;
    EXPECT_FALSE(f.Open(Real(root + name))) << name;
  }
  // By content every file is read; by size alone none is, and a pipe or a
  // device listed as an empty file would join the empty ones.
  for (const int bits : {4, 2}) {
    SCOPED_TRACE(bits);
    // The scan runs on its own; if it still runs after 20 s, the pipe is
    // written to so that it can end, and the test fails.
    TRecorder reports;
    std::atomic<bool> done{false};
    std::thread scan([&] {
      RunScan({root}, Criteria(bits), true, reports);
      done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool waited = !done;
    if (waited) release();
    scan.join();
    EXPECT_FALSE(waited) << "the scan waited for the pipe";
    const std::map<std::string, std::uint32_t> groups = GroupsByName();
    EXPECT_EQ(groups, (std::map<std::string, std::uint32_t>{{"e1", 1}, {"e2", 1}, {"e3", 1}, {"e4", 1}}));
  }
  close();
}

TEST(ScanFailures, FilesOfFourGiBAndMoreAreComparedByTheirRealLength) {
  constexpr std::int64_t k4G = std::int64_t{1} << 32;
  TTempTree tree;
  tree.SparseFile("four-a", k4G, {});
  tree.SparseFile("four-b", k4G, {{100, 'x'}});
  tree.File("empty-a", "");
  tree.File("empty-b", "");
  // Equal in their first block: reading any of them to the end would take
  // too long for a test, and their difference shows in the second block.
  tree.SparseFile("big-a", k4G + 3, {{5, 'y'}, {CompareBlockSize + 1, 'z'}});
  tree.SparseFile("big-b", k4G + 3, {{5, 'y'}, {CompareBlockSize + 1, 'Z'}});
  tree.File("three", std::string(3, '\0'));
  tree.File("three-b", std::string(3, '\0'));
  tree.File("one", "1");
  tree.SparseFile("four-one", k4G + 1, {});
  for (const char* name : {"four-a", "big-b"}) {
    platform::ReadOnlyFile f;
    ASSERT_TRUE(f.Open(Real(tree.Path(name))));
    ASSERT_EQ(f.Length(), std::string_view(name) == "four-a" ? k4G : k4G + 3);
  }
  TRecorder reports;
  RunScan({tree.Root()}, Criteria(4), true, reports);
  std::map<std::string, std::uint32_t> groups = GroupsByName();
  // Only the really empty files and the two small ones match.
  EXPECT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups.count("four-a") + groups.count("four-b") + groups.count("big-a") +
                groups.count("big-b"),
            0u);
  EXPECT_EQ(groups["empty-a"], groups["empty-b"]);
  EXPECT_EQ(groups["three"], groups["three-b"]);
  EXPECT_NE(groups["three"], groups["empty-a"]);
  // The size criterion alone compares the whole sizes: 1 byte is not
  // 4 GiB + 1 byte, though the table's Size of both is 1.
  RunScan({tree.Root()}, Criteria(2), true, reports);
  groups = GroupsByName();
  EXPECT_EQ(groups.size(), 8u);
  for (const auto& [a, b] : {std::pair<const char*, const char*>{"four-a", "four-b"},
                             {"big-a", "big-b"}, {"empty-a", "empty-b"}, {"three", "three-b"}}) {
    EXPECT_EQ(groups[a], groups[b]) << a;
  }
  EXPECT_NE(groups["four-a"], groups["empty-a"]);
  EXPECT_NE(groups["big-a"], groups["three"]);
  EXPECT_EQ(groups.count("one") + groups.count("four-one"), 0u);
  // A loaded row (no size kept beside the table) compares Size as stored.
  RunScan({tree.Root()}, Criteria(0), true, reports);
  for (const TFileEntry& f : FileTable) {
    if (f.Name.View() == "four-one") {
      EXPECT_EQ(f.Size, 1);
    }
  }
  EntryFacts.Clear();
  MatchCriteria = Criteria(2);
  TRecorder again;
  MatchFiles(again);
  groups = GroupsByName();
  EXPECT_EQ(groups["one"], groups["four-one"]);
  EXPECT_NE(groups["one"], 0u);
  EXPECT_EQ(groups["four-a"], groups["empty-a"]);
}

}  // namespace

namespace {

// A folder that the walk reaches a second time is not listed again: its
// files would each be found twice and match themselves.
TEST(ScanWalk, AFolderReachedTwiceIsListedOnce) {
  TTempTree tree;
  tree.MakeFolder("Data");
  tree.MakeFolder("Data/sub");
  tree.Files({{"Data/x", "same"}, {"Data/sub/y", "other"}});
  std::vector<std::string> roots;
#ifdef _WIN32
  // The same folder listed once more in another letter case: the nesting
  // test compares exactly, so it becomes a root of its own.
  roots = {tree.FolderPath("Data"), tree.Root() + "data\\sub\\"};
#else
  // A link back to the root (a loop) and a link to a sibling folder.
  ASSERT_EQ(symlink(tree.Path("Data").c_str(), tree.Path("Data/sub/loop").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("Data/sub").c_str(), tree.Path("Data/again").c_str()), 0);
  roots = {tree.FolderPath("Data")};
#endif
  for (const int bits : {0, 4}) {
    SCOPED_TRACE(bits);
    TRecorder reports;
    RunScan(roots, Criteria(bits), true, reports);
    std::vector<std::string> names;
    for (const TFileEntry& f : FileTable) names.emplace_back(f.Name.View());
    std::sort(names.begin(), names.end());
    // No criterion: every file found, once. Content: no file is its own duplicate.
    const std::vector<std::string> expected =
        bits == 0 ? std::vector<std::string>{"x", "y"} : std::vector<std::string>{};
    EXPECT_EQ(names, expected);
  }
}

// The walk gathers its rows in blocks before they go into the tables: a
// folder of more files than a block holds keeps every row, once, each with
// the identity of the file its path names.
TEST(ScanWalk, EveryRowKeepsItsIdentityPastTheWalksFirstBlock) {
  TTempTree tree;
  const std::size_t count = kWalkBlockRows + 300;
  for (std::size_t f = 0; f < count; ++f) tree.File("many/f" + std::to_string(f), "");
  TRecorder reports;
  RunScan({tree.FolderPath("many")}, Criteria(0), true, reports);
  ASSERT_EQ(FileTable.size(), count);
  std::set<std::string> names;
  for (const TFileEntry& e : FileTable) {
    names.emplace(e.Name.View());
    platform::FileIdentity id;
    ASSERT_TRUE(FileIdentityAt(RealFilePath(e), id)) << FileEntryPath(e);
    ASSERT_TRUE(EntryFacts.Identity(e) == id) << FileEntryPath(e);
  }
  EXPECT_EQ(names.size(), count);
}

}  // namespace
