#include "engine/ScanTerms.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "engine/Shared.h"

std::atomic<bool> StopRequested{false};
std::atomic<std::uint64_t> FoldersLeftOut{0};
std::atomic<std::uint64_t> FilesLeftOut{0};
std::atomic<std::uint64_t> FilesFilteredOut{0};
std::atomic<std::uint64_t> FoldersFilteredOut{0};

namespace {
std::atomic<unsigned> walkThreads{0};

std::mutex leftOutMutex;
std::vector<std::string> leftOutPaths;
bool everyLeftOutPath = false;

void Keep(std::string_view path) {
  std::lock_guard<std::mutex> lock(leftOutMutex);
  if (everyLeftOutPath || leftOutPaths.size() < kLeftOutPathsKept) leftOutPaths.emplace_back(path);
}
}  // namespace

void NoteFolderLeftOut(std::string_view path) {
  FoldersLeftOut.fetch_add(1, std::memory_order_relaxed);
  Keep(path);
}

void NoteFileLeftOut(std::string_view path) {
  FilesLeftOut.fetch_add(1, std::memory_order_relaxed);
  Keep(path);
}

void NoteRowLeftOut(std::uint32_t row) {
  if (row < FileTable.size())
    NoteFileLeftOut(RealFilePath(FileTable[row]).Utf8);
  else
    FilesLeftOut.fetch_add(1, std::memory_order_relaxed);
}

std::vector<std::string> LeftOutPaths() {
  std::lock_guard<std::mutex> lock(leftOutMutex);
  std::vector<std::string> paths = leftOutPaths;
  std::sort(paths.begin(), paths.end());
  return paths;
}

void KeepEveryLeftOutPath(bool every) {
  std::lock_guard<std::mutex> lock(leftOutMutex);
  everyLeftOutPath = every;
}

void ClearLeftOut() {
  FoldersLeftOut = 0;
  FilesLeftOut = 0;
  std::lock_guard<std::mutex> lock(leftOutMutex);
  std::vector<std::string>().swap(leftOutPaths);
}

void SetWalkThreads(unsigned threads) { walkThreads = threads; }

unsigned WalkThreads() {
  const unsigned chosen = walkThreads.load();
  if (chosen != 0) return chosen;
  // Listing is mostly waiting for the system; a few threads keep it busy.
  return std::min(std::max(1u, std::thread::hardware_concurrency()), kDefaultWalkThreads);
}
