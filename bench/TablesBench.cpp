#include "bench/TablesBench.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bench/SyntheticTables.h"
#include "bench/TimedReports.h"
#include "engine/Scan.h"
#include "engine/Shared.h"
#include "platform/Platform.h"

namespace bench {

namespace {

constexpr std::array<std::string_view, 5> kKeys = {"Double", "Name", "Size", "Time", "Folder"};

struct SizeTimes {
  std::size_t Entries = 0;
  std::size_t Duplicates = 0;
  double Match = 0, Prune = 0, ScanSort = 0;
  std::array<double, kKeys.size()> WalkedSort{};  // SortFiles of the walked table
  std::array<double, kKeys.size()> PrunedSort{};  // SortFiles of the scan's result
  bool Ok = true;

  double AfterWalk() const { return Match + Prune + ScanSort; }
};

bool SameFiles(const std::vector<TFileEntry>& a, const std::vector<TFileEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(TFileEntry)) != 0) return false;
  return true;
}

// What the scan must leave for name and size: every class of equal size and
// equal name (ignoring case) with two or more files is a group, numbered in
// the order of its first file; the others go; then stable by group.
std::vector<TFileEntry> ExpectedResult(std::vector<TFileEntry> files) {
  std::unordered_map<std::string, std::pair<std::size_t, std::uint32_t>> classes;  // count, group
  std::vector<std::string> keys(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    keys[i].assign(reinterpret_cast<const char*>(&files[i].Size), sizeof files[i].Size);
    keys[i] += platform::IgnoreCaseKey(files[i].Name.View());
    ++classes[keys[i]].first;
  }
  std::uint32_t counter = 0;
  std::vector<TFileEntry> kept;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& c = classes[keys[i]];
    if (c.first < 2) continue;
    if (c.second == 0) c.second = ++counter;
    files[i].Group = c.second;
    kept.push_back(files[i]);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const TFileEntry& a, const TFileEntry& b) { return a.Group < b.Group; });
  return kept;
}

// The order SortFiles(key) must give, by a plain stable sort.
std::vector<TFileEntry> ExpectedSort(std::vector<TFileEntry> files, std::string_view key) {
  if (key == "Double") {
    std::stable_sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.Group < b.Group; });
  } else if (key == "Size") {
    std::stable_sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.Size < b.Size; });
  } else if (key == "Time") {
    std::stable_sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.Time < b.Time; });
  } else {
    std::vector<std::string> folderKeys(FolderTable.size());
    if (key == "Folder")
      for (std::size_t i = 1; i < FolderTable.size(); ++i)
        folderKeys[i] = platform::IgnoreCaseKey(BuildFolderPath(static_cast<std::int32_t>(i)));
    std::vector<std::pair<std::string, std::size_t>> order(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
      order[i] = {key == "Name" ? platform::IgnoreCaseKey(files[i].Name.View())
                                : folderKeys[static_cast<std::size_t>(files[i].FolderIndex)],
                  i};
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<TFileEntry> sorted;
    sorted.reserve(files.size());
    for (auto& o : order) sorted.push_back(files[o.second]);
    return sorted;
  }
  return files;
}

SizeTimes TimeOneSize(std::size_t n, std::uint64_t seed, int repeat) {
  SizeTimes st;
  st.Entries = n;
  MakeSyntheticTables(n, seed);
  const std::vector<TFolderEntry> walkedFolders = FolderTable;
  const std::vector<TFileEntry> walkedFiles = FileTable;
  const std::vector<TFileEntry> expected = ExpectedResult(walkedFiles);

  std::vector<double> match, prune, sort;
  for (int r = 0; r < repeat; ++r) {
    FolderTable = walkedFolders;
    FileTable = walkedFiles;
    MatchCriteria = TMatchCriteria{1, 1, 0};
    ScanSubfolders = true;
    StopRequested = false;
    TimedReports reports;
    const Clock::time_point start = Clock::now();
    {
      // The root names no existing folder: the walk lists nothing and the
      // worker goes on with the entries already in the table.
      TProgressThread worker(reports);
      worker.Start();
      worker.WaitFor();
    }
    const PhaseTimes t = SplitPhases(reports, start);
    if (t.Files != n || !t.Completed) {
      std::fprintf(stderr, "tables %zu: the worker saw %zu files (completed: %d)\n", n, t.Files, t.Completed);
      st.Ok = false;
    }
    if (!SameFiles(FileTable, expected)) {
      std::fprintf(stderr, "tables %zu: the scan's result differs from the expected groups\n", n);
      st.Ok = false;
    }
    match.push_back(t.Match);
    prune.push_back(t.Prune);
    sort.push_back(t.Sort);
  }
  st.Match = Median(match);
  st.Prune = Median(prune);
  st.ScanSort = Median(sort);
  st.Duplicates = expected.size();

  const auto timeSorts = [&](const std::vector<TFileEntry>& table, std::array<double, kKeys.size()>& out,
                             const char* which) {
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      const std::vector<TFileEntry> want = ExpectedSort(table, kKeys[k]);
      std::vector<double> times;
      for (int r = 0; r < repeat; ++r) {
        FileTable = table;
        const Clock::time_point t0 = Clock::now();
        SortFiles(kKeys[k]);
        times.push_back(Seconds(t0, Clock::now()));
        if (r == 0 && !SameFiles(FileTable, want)) {
          std::fprintf(stderr, "tables %zu: SortFiles(\"%.*s\") of the %s table gives another order\n", n,
                       static_cast<int>(kKeys[k].size()), kKeys[k].data(), which);
          st.Ok = false;
        }
      }
      out[k] = Median(times);
    }
  };
  FolderTable = walkedFolders;
  timeSorts(walkedFiles, st.WalkedSort, "walked");
  timeSorts(expected, st.PrunedSort, "pruned");
  return st;
}

}  // namespace

int RunTablesMode(const std::vector<std::size_t>& sizes, std::uint64_t seed, int repeat) {
  std::vector<SizeTimes> all;
  for (std::size_t n : sizes) {
    std::fprintf(stderr, "tables of %zu entries...\n", n);
    all.push_back(TimeOneSize(n, seed, repeat));
  }
  std::printf("made-up tables, name and size, seed %llu, median of %d runs, seconds\n",
              static_cast<unsigned long long>(seed), repeat);
  std::printf("%9s %10s %9s %9s %9s %9s |", "entries", "duplicates", "match", "prune", "scan sort", "all three");
  for (auto k : kKeys) std::printf(" %8.*s", static_cast<int>(k.size()), k.data());
  std::printf("   (SortFiles of the walked table)\n");
  for (const SizeTimes& s : all) {
    std::printf("%9zu %10zu %9.4f %9.4f %9.4f %9.4f |", s.Entries, s.Duplicates, s.Match, s.Prune, s.ScanSort,
                s.AfterWalk());
    for (double t : s.WalkedSort) std::printf(" %8.4f", t);
    std::printf("\n%52s|", "SortFiles of the scan's result:");
    for (double t : s.PrunedSort) std::printf(" %8.4f", t);
    std::printf("\n");
  }
  bool ok = true;
  for (const SizeTimes& s : all) ok = ok && s.Ok;
  for (std::size_t i = 1; i < all.size(); ++i) {
    const SizeTimes& a = all[i - 1];
    const SizeTimes& b = all[i];
    const double nRatio = static_cast<double>(b.Entries) / static_cast<double>(a.Entries);
    const double nLogN = nRatio * std::log(static_cast<double>(b.Entries)) / std::log(static_cast<double>(a.Entries));
    const auto g = [](double x, double y) { return x > 0 ? y / x : 0.0; };
    std::printf("growth %zu / %zu: n %.1fx, n log n %.1fx; match %.1fx, prune %.1fx, scan sort %.1fx, "
                "match+prune+sort %.1fx\n",
                b.Entries, a.Entries, nRatio, nLogN, g(a.Match, b.Match), g(a.Prune, b.Prune),
                g(a.ScanSort, b.ScanSort), g(a.AfterWalk(), b.AfterWalk()));
    std::printf("  SortFiles of the walked table:");
    for (std::size_t k = 0; k < kKeys.size(); ++k)
      std::printf(" %.*s %.1fx", static_cast<int>(kKeys[k].size()), kKeys[k].data(),
                  g(a.WalkedSort[k], b.WalkedSort[k]));
    std::printf("\n  SortFiles of the scan's result:");
    for (std::size_t k = 0; k < kKeys.size(); ++k)
      std::printf(" %.*s %.1fx", static_cast<int>(kKeys[k].size()), kKeys[k].data(),
                  g(a.PrunedSort[k], b.PrunedSort[k]));
    std::printf("\n");
  }
  for (const SizeTimes& s : all) {
    std::printf("result\ttables\tn=%zu\tmatch=%.6f\tprune=%.6f\tsort=%.6f", s.Entries, s.Match, s.Prune, s.ScanSort);
    for (std::size_t k = 0; k < kKeys.size(); ++k)
      std::printf("\tsort-%.*s=%.6f", static_cast<int>(kKeys[k].size()), kKeys[k].data(), s.WalkedSort[k]);
    std::printf("\n");
  }
  std::printf("result\ttables-checked=%s\n", ok ? "yes" : "no");
  return ok ? 0 : 1;
}

}  // namespace bench
