#include "engine/ScanTerms.h"

#include <algorithm>
#include <thread>

std::atomic<bool> StopRequested{false};
std::atomic<std::uint64_t> FoldersLeftOut{0};
std::atomic<std::uint64_t> FilesLeftOut{0};

namespace {
std::atomic<unsigned> walkThreads{0};
}  // namespace

void SetWalkThreads(unsigned threads) { walkThreads = threads; }

unsigned WalkThreads() {
  const unsigned chosen = walkThreads.load();
  if (chosen != 0) return chosen;
  // Listing is mostly waiting for the system; a few threads keep it busy.
  return std::min(std::max(1u, std::thread::hardware_concurrency()), kDefaultWalkThreads);
}
