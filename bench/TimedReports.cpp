#include "bench/TimedReports.h"

#include <cstdlib>

namespace bench {

PhaseTimes SplitPhases(const TimedReports& reports, Clock::time_point start) {
  PhaseTimes times;
  const auto* walk = reports.Find(scantext::kWalk);
  const auto* match = reports.Find(scantext::kMatch);
  const auto* prune = reports.Find(scantext::kPrune);
  const auto* sort = reports.Find(scantext::kSort);
  const auto* found = reports.FindPrefix(scantext::kFoundPrefix);
  const Clock::time_point end = reports.IdleCount() ? reports.IdleAt() : Clock::now();
  const Clock::time_point walkStart = walk ? walk->At : start;
  times.Total = Seconds(start, end);
  times.Walk = Seconds(walkStart, match ? match->At : end);
  if (match) times.Match = Seconds(match->At, prune ? prune->At : end);
  if (prune) times.Prune = Seconds(prune->At, sort ? sort->At : end);
  if (sort) times.Sort = Seconds(sort->At, found ? found->At : end);
  times.Completed = found != nullptr;
  // "0 из N ": the matching's first progress text gives the files walked.
  if (match && !match->FirstProgress.empty()) {
    const auto of = match->FirstProgress.find(scantext::kOf);
    if (of != std::string::npos)
      times.Files = std::strtoull(match->FirstProgress.c_str() + of + scantext::kOf.size(), nullptr, 10) + 1;
  }
  return times;
}

}  // namespace bench
