#include "bench/SelectionBench.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "bench/SyntheticTables.h"
#include "bench/TimedReports.h"
#include "engine/Selection.h"
#include "engine/Shared.h"
#include "engine/TableEdit.h"

namespace bench {

namespace {

// The synthetic walk's files grouped by size, as a scan by size alone
// would group them, numbered in the order of their first file; a size no
// other file has leaves its file in group 0 (as rows of a loaded result
// may be), so the table keeps every row. Then in group order.
void MakeResult(std::size_t n, std::uint64_t seed) {
  MakeSyntheticTables(n, seed);
  std::unordered_map<std::int32_t, std::pair<std::uint32_t, std::uint32_t>> classes;  // count, group
  classes.reserve(n);
  for (const TFileEntry& e : FileTable) ++classes[e.Size].first;
  std::uint32_t groups = 0;
  for (TFileEntry& e : FileTable) {
    auto& c = classes[e.Size];
    if (c.first < 2) continue;
    if (c.second == 0) c.second = ++groups;
    e.Group = c.second;
  }
  SortFiles("Double");
}

struct TStep {
  const char* Name;
  bool Rule;                         // a selection rule, which never takes a whole group
  std::function<std::size_t()> Run;  // returns how many rows it chose
};

struct TOrderTimes {
  std::vector<double> Seconds;
  std::vector<std::size_t> Rows;
};

}  // namespace

int RunSelectionMode(const std::vector<std::size_t>& sizes, std::uint64_t seed, int repeat) {
  bool ok = true;
  std::vector<std::string> names;
  // [size][order][step]
  std::vector<std::array<TOrderTimes, 2>> all;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shape;  // groups, rows of group 0
  for (const std::size_t n : sizes) {
    std::fprintf(stderr, "a result of %zu rows...\n", n);
    MakeResult(n, seed);
    const platform::RealPath folder = RealFolderPath(2);  // a folder near the root, with many below it
    std::uint64_t alone = 0;
    for (const TFileEntry& e : FileTable) alone += e.Group == 0;
    shape.emplace_back(SummarizeResult().Groups, alone);
    // A rule's rows are kept in chosen and checked outside the time taken.
    TRowSet chosen;
    const auto rule = [&](TRowSet rows) {
      chosen = std::move(rows);
      return chosen.size();
    };
    const std::vector<TStep> steps = {
        {"first", true, [&] { return rule(SelectAllButOne(TKeepRule::First)); }},
        {"oldest", true, [&] { return rule(SelectAllButOne(TKeepRule::Oldest)); }},
        {"newest", true, [&] { return rule(SelectAllButOne(TKeepRule::Newest)); }},
        {"shortest", true, [&] { return rule(SelectAllButOne(TKeepRule::Shortest)); }},
        {"under", true, [&] { return rule(SelectUnderFolder(folder)); }},
        {"keep", true, [&] { return rule(SelectKeepFolder(folder)); }},
        {"all", false, [&] { return SelectAll().size(); }},
        {"invert", false, [&] { return InvertSelection(SelectAllButOne(TKeepRule::First)).size(); }},
        {"summary", false, [&] { return static_cast<std::size_t>(SummarizeResult().Groups); }},
        {"selected-bytes", false, [&] { return static_cast<std::size_t>(SelectedBytes(SelectAll()) > 0); }},
        {"left-without", false, [&] { return static_cast<std::size_t>(GroupsLeftWithoutCopy(SelectAll())); }},
    };
    names.clear();
    for (const TStep& s : steps) names.push_back(s.Name);
    names.push_back("all+remove");
    names.push_back("remove-oldest");
    std::array<TOrderTimes, 2> byOrder;
    const std::vector<TFileEntry> byGroup = FileTable;
    for (int order = 0; order < 2; ++order) {
      FileTable = byGroup;
      if (order == 1) SortFiles("Name");
      const std::vector<TFileEntry> table = FileTable;
      TOrderTimes& out = byOrder[static_cast<std::size_t>(order)];
      for (const TStep& s : steps) {
        std::vector<double> times;
        std::size_t rows = 0;
        for (int r = 0; r < repeat; ++r) {
          const Clock::time_point t0 = Clock::now();
          rows = s.Run();
          times.push_back(Seconds(t0, Clock::now()));
        }
        if (s.Rule && GroupsLeftWithoutCopy(chosen) != 0) {
          std::fprintf(stderr, "selection %zu: rule %s selects every row of a group\n", n, s.Name);
          ok = false;
        }
        out.Seconds.push_back(Median(times));
        out.Rows.push_back(rows);
      }
      // Every row selected, then removed from the list in one go; and all
      // but the oldest of each group, the rows left moving down.
      const auto timeRemoval = [&](const TRowSet& rows, std::size_t left) {
        std::vector<double> times;
        for (int r = 0; r < repeat; ++r) {
          FileTable = table;
          const Clock::time_point t0 = Clock::now();
          RemoveFileEntries(rows.empty() ? SelectAll() : rows);
          times.push_back(Seconds(t0, Clock::now()));
          if (FileTable.size() != left) {
            std::fprintf(stderr, "selection %zu: %zu rows are left after a removal, not %zu\n", n,
                         FileTable.size(), left);
            ok = false;
          }
        }
        out.Seconds.push_back(Median(times));
        out.Rows.push_back(table.size() - left);
      };
      timeRemoval({}, 0);
      FileTable = table;
      const TRowSet oldest = SelectAllButOne(TKeepRule::Oldest);
      timeRemoval(oldest, table.size() - oldest.size());
      FileTable = table;
    }
    all.push_back(byOrder);
  }

  std::printf("made-up results, seed %llu, median of %d runs, seconds (rows chosen)\n",
              static_cast<unsigned long long>(seed), repeat);
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    std::printf("%zu rows, %llu groups, %llu rows in no group\n", sizes[k],
                static_cast<unsigned long long>(shape[k].first), static_cast<unsigned long long>(shape[k].second));
    std::printf("  %-15s %20s %20s\n", "", "by group", "by name");
    for (std::size_t s = 0; s < names.size(); ++s)
      std::printf("  %-15s %9.4f (%8zu) %9.4f (%8zu)\n", names[s].c_str(), all[k][0].Seconds[s], all[k][0].Rows[s],
                  all[k][1].Seconds[s], all[k][1].Rows[s]);
  }
  for (std::size_t k = 1; k < sizes.size(); ++k) {
    std::printf("growth %zu / %zu: n %.1fx;", sizes[k], sizes[k - 1],
                static_cast<double>(sizes[k]) / static_cast<double>(sizes[k - 1]));
    for (std::size_t s = 0; s < names.size(); ++s) {
      const double before = all[k - 1][0].Seconds[s];
      std::printf(" %s %.1fx", names[s].c_str(), before > 0 ? all[k][0].Seconds[s] / before : 0.0);
    }
    std::printf("\n");
  }
  for (std::size_t k = 0; k < sizes.size(); ++k)
    for (int order = 0; order < 2; ++order) {
      std::printf("result\tselection\tn=%zu\torder=%s", sizes[k], order == 0 ? "group" : "name");
      for (std::size_t s = 0; s < names.size(); ++s) std::printf("\t%s=%.6f", names[s].c_str(), all[k][order].Seconds[s]);
      std::printf("\n");
    }
  std::printf("result\tselection-checked=%s\n", ok ? "yes" : "no");
  return ok ? 0 : 1;
}

}  // namespace bench
