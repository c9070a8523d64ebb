// sverkol-bench: times whole scans of the native build, phase by phase.
//
//   sverkol-bench scan [-n] [-s] [-c] [--no-subfolders] [--walk-threads N]
//                      [--device rotating|ssd|auto] [--cache FILE] [--repeat N] FOLDER...
//   sverkol-bench literal [--repeat N] FOLDER...
//   sverkol-bench tables [--sizes N,N...] [--seed N] [--repeat N]
//   sverkol-bench io [--repeat N] FOLDER...
//   sverkol-bench selection [--sizes N,N...] [--seed N] [--repeat N]
//
// scan: the engine's scan (BeginScan, TProgressThread) with the given
// criteria (name and size when none is given); prints each phase's median.
// --device plans the content reads for that device instead of the folders'
// own (auto): rotating, one reader in disk order; ssd, several readers.
// --cache keeps the content comparisons' findings in FILE and takes them
// from it (the console scanner's cache; none without it): each run after
// the first is a rescan. Its result lines then say what the cache and the
// reads did.
// literal: the name-and-size scan by the engine and by the plain pairwise
// loops and adjacent-swap passes, with a check that both give the same
// tables, and the ratio of their times.
// tables: made-up tables without a disk; times matching by name and size,
// pruning and sorting by every key, at each size.
// io: what reading the first block of every file that shares its size costs
// outside the engine, on one thread and on several.
// selection: made-up results; times each selection rule, the summary and
// removing every row from the list, at each size.
// verdicts: scans the folders, then times the delete's checks (JudgeRows) of
// every row but the first of each group, on one thread and on the walk's.
// Every mode ends with lines starting "result" that scripts read.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/IoBench.h"
#include "bench/SelectionBench.h"
#include "bench/TablesBench.h"
#include "bench/SyntheticTables.h"
#include "bench/TimedReports.h"
#include "engine/ContentCache.h"
#include "engine/ReadPlan.h"
#include "engine/Scan.h"
#include "engine/Selection.h"
#include "engine/Shared.h"
#include "engine/Verdicts.h"
#include "platform/Platform.h"
#include "tests/support/Reference.h"

namespace bench {
namespace {

struct Options {
  std::string Mode;
  TMatchCriteria Criteria;
  bool Subfolders = true;
  int Repeat = 3;
  std::vector<std::string> Folders;
  std::vector<std::size_t> Sizes = {100000, 1000000};
  std::uint64_t Seed = 1;
};

[[noreturn]] void Usage(const char* why) {
  if (why) std::fprintf(stderr, "sverkol-bench: %s\n", why);
  std::fprintf(stderr,
               "usage: sverkol-bench scan [-n] [-s] [-c] [--no-subfolders] [--walk-threads N]\n"
               "                          [--device rotating|ssd|auto] [--cache FILE] [--repeat N] FOLDER...\n"
               "       sverkol-bench literal [--repeat N] FOLDER...\n"
               "       sverkol-bench tables [--sizes N,N...] [--seed N] [--repeat N]\n"
               "       sverkol-bench io [--repeat N] FOLDER...\n"
               "       sverkol-bench selection [--sizes N,N...] [--seed N] [--repeat N]\n"
               "       sverkol-bench verdicts [-n] [-s] [-c] [--walk-threads N] [--repeat N] FOLDER...\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  if (argc < 2) Usage(nullptr);
  Options o;
  o.Mode = argv[1];
  if (o.Mode != "scan" && o.Mode != "literal" && o.Mode != "tables" && o.Mode != "io" &&
      o.Mode != "selection" && o.Mode != "verdicts")
    Usage("unknown mode");
  bool anyCriterion = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage("an option lacks its value");
      return argv[++i];
    };
    if (a == "-n" || a == "--name") o.Criteria.SameName = 1, anyCriterion = true;
    else if (a == "-s" || a == "--size") o.Criteria.SameSize = 1, anyCriterion = true;
    else if (a == "-c" || a == "--content") o.Criteria.SameContent = 1, anyCriterion = true;
    else if (a == "--no-subfolders") o.Subfolders = false;
    else if (a == "--walk-threads") SetWalkThreads(static_cast<unsigned>(std::max(0, std::atoi(value()))));
    else if (a == "--device") {
      const std::string_view device = value();
      if (device == "rotating") SetReadDevice(TReadDevice::kRotating);
      else if (device == "ssd") SetReadDevice(TReadDevice::kSolidState);
      else if (device == "auto") SetReadDevice(TReadDevice::kAuto);
      else Usage("--device takes rotating, ssd or auto");
    } else if (a == "--cache") UseContentCache(platform::RealPath{value()});
    else if (a == "--repeat") o.Repeat = std::max(1, std::atoi(value()));
    else if (a == "--seed") o.Seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--sizes") {
      o.Sizes.clear();
      std::string list = value();
      for (std::size_t p = 0; p < list.size();) {
        const std::size_t comma = std::min(list.find(',', p), list.size());
        o.Sizes.push_back(std::strtoull(list.substr(p, comma - p).c_str(), nullptr, 10));
        p = comma + 1;
      }
    } else if (!a.empty() && a[0] == '-') Usage("unknown option");
    else {
      std::string folder = std::filesystem::absolute(std::string(a)).lexically_normal().string();
      if (folder.empty() || folder.back() != platform::kPathSeparator) folder += platform::kPathSeparator;
      o.Folders.push_back(folder);
    }
  }
  if (!anyCriterion || o.Mode == "literal") o.Criteria = TMatchCriteria{1, 1, 0};
  if (o.Mode != "tables" && o.Mode != "selection" && o.Folders.empty()) Usage("no folder given");
  std::sort(o.Folders.begin(), o.Folders.end());
  o.Folders.erase(std::unique(o.Folders.begin(), o.Folders.end()), o.Folders.end());
  return o;
}

std::string CriteriaName(TMatchCriteria c) {
  std::string s;
  if (c.SameName) s += "name+";
  if (c.SameSize) s += "size+";
  if (c.SameContent) s += "content+";
  if (s.empty()) return "none";
  s.pop_back();
  return s;
}

PhaseTimes RunEngineScan(const Options& o) {
  TimedReports reports;
  BeginScan(o.Folders, o.Criteria, o.Subfolders);
  StopRequested = false;
  const Clock::time_point start = Clock::now();
  {
    TProgressThread worker(reports);
    worker.Start();
    worker.WaitFor();
  }
  PhaseTimes t = SplitPhases(reports, start);
  t.Folders = FolderTable.size() - 1;
  t.Duplicates = FileTable.size();
  if (reports.IdleCount() != 1) std::fprintf(stderr, "warning: SetScanIdle came %zu times\n", reports.IdleCount());
  return t;
}

PhaseTimes MedianOf(const std::vector<PhaseTimes>& runs) {
  PhaseTimes m = runs.back();
  const auto med = [&](double PhaseTimes::*field) {
    std::vector<double> v;
    for (const PhaseTimes& r : runs) v.push_back(r.*field);
    return Median(v);
  };
  m.Walk = med(&PhaseTimes::Walk);
  m.Match = med(&PhaseTimes::Match);
  m.Prune = med(&PhaseTimes::Prune);
  m.Sort = med(&PhaseTimes::Sort);
  m.Total = med(&PhaseTimes::Total);
  return m;
}

void PrintPhases(const char* title, const PhaseTimes& t) {
  std::printf("%s: %zu files walked in %zu folders, %zu duplicates%s\n", title, t.Files, t.Folders,
              t.Duplicates, t.Completed ? "" : " (did not complete)");
  std::printf("  walk   %9.4f s\n  match  %9.4f s\n  prune  %9.4f s\n  sort   %9.4f s\n  total  %9.4f s\n",
              t.Walk, t.Match, t.Prune, t.Sort, t.Total);
  if (t.Walk > 0)
    std::printf("  match+prune+sort: %.2f%% of walk\n", 100.0 * t.AfterWalk() / t.Walk);
}

void PrintResultLine(const char* what, const Options& o, const PhaseTimes& t) {
  std::printf("result\t%s\tcriteria=%s\twalk=%.6f\tmatch=%.6f\tprune=%.6f\tsort=%.6f\ttotal=%.6f\t"
              "files=%zu\tduplicates=%zu\n",
              what, CriteriaName(o.Criteria).c_str(), t.Walk, t.Match, t.Prune, t.Sort, t.Total,
              t.Files, t.Duplicates);
}

int RunScanMode(const Options& o) {
  std::vector<PhaseTimes> runs;
  for (int r = 0; r < o.Repeat; ++r) {
    runs.push_back(RunEngineScan(o));
    std::fprintf(stderr, "run %d: total %.4f s\n", r + 1, runs.back().Total);
  }
  const PhaseTimes m = MedianOf(runs);
  std::vector<double> shares;
  for (const PhaseTimes& r : runs) shares.push_back(r.Walk > 0 ? 100.0 * r.AfterWalk() / r.Walk : 0.0);
  std::printf("criteria %s, median of %d runs\n", CriteriaName(o.Criteria).c_str(), o.Repeat);
  PrintPhases("engine", m);
  std::printf("  match+prune+sort as a share of walk, run by run: median %.2f%%, %.2f%% … %.2f%%\n",
              Median(shares), *std::min_element(shares.begin(), shares.end()),
              *std::max_element(shares.begin(), shares.end()));
  PrintResultLine("engine", o, m);
  std::printf("result\tshare-median=%.4f\n", Median(shares));
  if (o.Criteria.SameContent) {
    std::printf("result\tplan\treaders=%zu\tdisk-order=%s\tmost-at-once=%zu\n",
                LastReadStats.Plan.Readers, LastReadStats.Plan.DiskOrder ? "yes" : "no",
                LastReadStats.MostAtOnce);
    // The last run's.
    std::printf("result\treads\topens=%llu\tbytes=%llu\tknown=%llu\n",
                static_cast<unsigned long long>(LastReadStats.Opens),
                static_cast<unsigned long long>(LastReadStats.BytesRead),
                static_cast<unsigned long long>(LastReadStats.Known));
    // The last scan's cache file, written on after it ended, says what it wrote.
    WaitForCacheWriter();
    if (!ContentCacheInUse().Utf8.empty())
      std::printf("result\tcache\tloaded=%s\tentries=%zu\thits=%llu\twritten=%s\tbytes-written=%llu\n",
                  LastCacheStats.Loaded ? "yes" : "no", LastCacheStats.Entries,
                  static_cast<unsigned long long>(LastCacheStats.Hits), LastCacheStats.Written ? "yes" : "no",
                  static_cast<unsigned long long>(LastCacheStats.BytesWritten));
  }
  return m.Completed ? 0 : 1;
}

bool SameTables(const std::vector<TFolderEntry>& folders, const std::vector<TFileEntry>& files) {
  if (folders.size() != FolderTable.size() || files.size() != FileTable.size()) return false;
  for (std::size_t i = 1; i < folders.size(); ++i)
    if (folders[i].ParentIndex != FolderTable[i].ParentIndex || folders[i].Name.View() != FolderTable[i].Name.View())
      return false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TFileEntry& a = files[i];
    const TFileEntry& b = FileTable[i];
    if (a.FolderIndex != b.FolderIndex || a.Group != b.Group || a.Time != b.Time || a.Size != b.Size ||
        a.Name.View() != b.Name.View())
      return false;
  }
  return true;
}

int RunLiteralMode(const Options& o) {
  std::vector<PhaseTimes> runs;
  for (int r = 0; r < o.Repeat; ++r) runs.push_back(RunEngineScan(o));
  const PhaseTimes fast = MedianOf(runs);
  const std::vector<TFolderEntry> engineFolders = FolderTable;
  const std::vector<TFileEntry> engineFiles = FileTable;

  std::fprintf(stderr, "literal scan: this takes a while (pairwise loops, adjacent swaps)\n");
  TimedReports reports;
  BeginScan(o.Folders, o.Criteria, o.Subfolders);
  StopRequested = false;
  const Clock::time_point start = Clock::now();
  ReferenceRun(reports);
  PhaseTimes slow = SplitPhases(reports, start);
  slow.Folders = FolderTable.size() - 1;
  slow.Duplicates = FileTable.size();
  const bool same = SameTables(engineFolders, engineFiles);

  std::printf("criteria %s; engine: median of %d runs; literal: one run\n", CriteriaName(o.Criteria).c_str(),
              o.Repeat);
  PrintPhases("engine", fast);
  PrintPhases("literal", slow);
  std::printf("tables of both: %s\n", same ? "the same" : "DIFFERENT");
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("literal / engine: whole scan %.1fx; after the walk (match+prune+sort) %.0fx\n",
              ratio(slow.Total, fast.Total), ratio(slow.AfterWalk(), fast.AfterWalk()));
  std::printf("  match %.0fx, prune %.0fx, sort %.0fx, walk %.2fx\n", ratio(slow.Match, fast.Match),
              ratio(slow.Prune, fast.Prune), ratio(slow.Sort, fast.Sort), ratio(slow.Walk, fast.Walk));
  PrintResultLine("engine", o, fast);
  PrintResultLine("literal", o, slow);
  std::printf("result\tsame-tables=%s\n", same ? "yes" : "no");
  return same ? 0 : 1;
}

// The delete's checks of every row but the first of each group: median
// seconds on one thread, then on the walk's threads, and their ratio.
int RunVerdictsMode(const Options& o) {
  const unsigned threads = WalkThreads();
  RunEngineScan(o);
  const TRowSet rows = SelectAllButOne(TKeepRule::First);
  const auto time = [&](unsigned n) {
    SetWalkThreads(n);
    std::vector<double> runs;
    std::size_t handed = 0;
    for (int r = 0; r < o.Repeat; ++r) {
      const Clock::time_point start = Clock::now();
      const TVerdicts verdicts = JudgeRows(rows);
      runs.push_back(Seconds(start, Clock::now()));
      handed = static_cast<std::size_t>(std::count_if(verdicts.Rows.begin(), verdicts.Rows.end(), [](const TRowVerdict& v) {
        return v.Verdict == TVerdict::HandOver;
      }));
    }
    return std::pair<double, std::size_t>{Median(runs), handed};
  };
  const auto [one, handedOne] = time(1);
  const auto [many, handedMany] = time(threads);
  SetWalkThreads(threads);
  std::printf("delete's checks of %zu rows (%zu in the table), median of %d runs: 1 thread %.4f s, %u threads %.4f s, "
              "%.2fx\n",
              rows.size(), FileTable.size(), o.Repeat, one, threads, many, many > 0 ? one / many : 0.0);
  std::printf("result\tverdicts\trows=%zu\tone=%.6f\tmany=%.6f\tthreads=%u\thanded=%zu\n", rows.size(), one, many,
              threads, handedMany);
  return handedOne == handedMany ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const bench::Options o = bench::Parse(argc, argv);
  if (o.Mode == "scan") {
    const int code = bench::RunScanMode(o);
    WaitForCacheWriter();
    return code;
  }
  if (o.Mode == "literal") return bench::RunLiteralMode(o);
  if (o.Mode == "io") return bench::RunIoMode(o.Folders, o.Repeat);
  if (o.Mode == "selection") return bench::RunSelectionMode(o.Sizes, o.Seed, o.Repeat);
  if (o.Mode == "verdicts") return bench::RunVerdictsMode(o);
  return bench::RunTablesMode(o.Sizes, o.Seed, o.Repeat);
}
