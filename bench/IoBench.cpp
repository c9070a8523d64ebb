#include "bench/IoBench.h"

#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>

#include "bench/TimedReports.h"
#include "engine/Scan.h"
#include "engine/Shared.h"
#include "platform/Platform.h"
#include "tests/support/Reference.h"

namespace bench {

namespace {

class QuietReports : public IScanReports {
 public:
  void ShowOperation(std::string_view) override {}
  void ShowProgress(std::string_view) override {}
  void SetScanIdle() override {}
  void ShowFailure(std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

struct Job {
  std::string Path;
  std::size_t Bytes;
};

void ReadBare(const Job& job, char* buffer) {
  const int fd = ::open(job.Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t left = job.Bytes;
  while (left > 0) {
    const ssize_t got = ::read(fd, buffer, left);
    if (got <= 0) break;
    left -= static_cast<std::size_t>(got);
  }
  ::close(fd);
}

void ReadPlatform(const Job& job, char* buffer) {
  platform::ReadOnlyFile file;
  if (!file.Open(platform::RealPath{job.Path})) return;
  if (file.Length() < 0) return;
  file.ReadExact(buffer, job.Bytes);
  file.Close();
}

double TimeReads(const std::vector<Job>& jobs, unsigned threads, void (*read)(const Job&, char*)) {
  const Clock::time_point start = Clock::now();
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    std::unique_ptr<char[]> buffer(new char[CompareBlockSize]);
    for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) read(jobs[i], buffer.get());
  };
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
  }
  return Seconds(start, Clock::now());
}

}  // namespace

int RunIoMode(const std::vector<std::string>& folders, int repeat) {
  QuietReports quiet;
  BeginScan(folders, TMatchCriteria{0, 0, 1}, true);
  const Clock::time_point walkStart = Clock::now();
  ReferenceWalk(quiet);
  const double walk = Seconds(walkStart, Clock::now());

  std::unordered_map<std::int32_t, std::size_t> sizeCount;
  for (const TFileEntry& f : FileTable) ++sizeCount[f.Size];
  std::vector<std::string> folderPaths(FolderTable.size());
  for (std::size_t i = 1; i < FolderTable.size(); ++i) folderPaths[i] = BuildFolderPath(static_cast<std::int32_t>(i));
  std::vector<Job> jobs;
  std::uint64_t bytes = 0;
  for (const TFileEntry& f : FileTable) {
    if (sizeCount[f.Size] < 2 || f.Size <= 0) continue;
    const std::size_t n = std::min<std::size_t>(static_cast<std::uint32_t>(f.Size), CompareBlockSize);
    jobs.push_back({folderPaths[static_cast<std::size_t>(f.FolderIndex)] + std::string(f.Name.View()), n});
    bytes += n;
  }
  std::printf("walk %.4f s; %zu files share a size with another; their first blocks: %.1f MiB\n", walk,
              jobs.size(), static_cast<double>(bytes) / (1 << 20));
  std::printf("reading each of those first blocks once (median of %d):\n", repeat);
  struct Variant {
    const char* Name;
    unsigned Threads;
    void (*Read)(const Job&, char*);
  };
  const Variant variants[] = {
      {"platform::ReadOnlyFile, 1 thread", 1, ReadPlatform},
      {"open/read/close, 1 thread", 1, ReadBare},
      {"open/read/close, 2 threads", 2, ReadBare},
      {"open/read/close, 4 threads", 4, ReadBare},
      {"open/read/close, 8 threads", 8, ReadBare},
  };
  for (const Variant& v : variants) {
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) times.push_back(TimeReads(jobs, v.Threads, v.Read));
    const double t = Median(times);
    std::printf("  %-36s %8.4f s\n", v.Name, t);
    std::printf("result\tio\t%s\tseconds=%.6f\n", v.Name, t);
  }
  return 0;
}

}  // namespace bench
