// sverkol-openloop (Windows build): what a file costs the system, nothing
// else. Lists a tree once (untimed), takes its candidate files (those whose
// size another file shares, empty ones left out, as a content scan does),
// then for each thread count opens, reads the first 64 KiB of and closes
// every candidate, the threads taking files from one counter; prints the
// time of each thread count and a result line for scripts.
//
//   sverkol-openloop.exe [--threads 1,2,4,8,16] [--repeat N] FOLDER
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

struct TFile {
  std::wstring Path;
  std::uint64_t Size;
};

void Walk(const std::wstring& folder, std::vector<TFile>& files) {
  std::vector<std::wstring> pending = {folder};
  while (!pending.empty()) {
    const std::wstring at = pending.back();
    pending.pop_back();
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((at + L"\\*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) pending.push_back(at + L"\\" + name);
      } else {
        files.push_back({at + L"\\" + name,
                         static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow});
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
}

// Opens, reads the first 64 KiB of and closes each file; returns the seconds.
double Loop(const std::vector<TFile>& files, unsigned threads, std::atomic<std::uint64_t>& failed) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(65536);
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      const HANDLE h = CreateFileW(files[i].Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        ++failed;
        continue;
      }
      DWORD got = 0;
      if (!ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) ++failed;
      CloseHandle(h);
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<unsigned> threadCounts = {1, 2, 4, 8, 16};
  int repeat = 3;
  std::wstring folder;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--threads" && i + 1 < argc) {
      threadCounts.clear();
      for (wchar_t* p = argv[++i]; *p != 0;) {
        threadCounts.push_back(static_cast<unsigned>(std::max(1l, std::wcstol(p, &p, 10))));
        if (*p == L',') ++p;
      }
    } else if (a == L"--repeat" && i + 1 < argc) {
      repeat = std::max(1, _wtoi(argv[++i]));
    } else {
      folder = a;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: sverkol-openloop.exe [--threads 1,2,4,8,16] [--repeat N] FOLDER\n");
    return 2;
  }
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  std::vector<TFile> files;
  Walk(folder, files);
  std::unordered_map<std::uint64_t, std::size_t> sizes;
  for (const TFile& f : files) ++sizes[f.Size];
  std::vector<TFile> candidates;
  for (const TFile& f : files)
    if (f.Size > 0 && sizes[f.Size] > 1) candidates.push_back(f);
  std::printf("%zu files, %zu candidates\n", files.size(), candidates.size());
  std::atomic<std::uint64_t> failed{0};
  Loop(candidates, 4, failed);  // warm-up
  std::string fields;
  double best = 1e9;
  unsigned bestThreads = 0;
  for (const unsigned threads : threadCounts) {
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) times.push_back(Loop(candidates, threads, failed));
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("threads %2u: %.3f s (median of %d)\n", threads, median, repeat);
    fields += "\tthreads" + std::to_string(threads) + "=" + std::to_string(median);
    if (median < best) best = median, bestThreads = threads;
  }
  std::printf("result\tcandidates=%zu\tbest=%.6f\tbest-threads=%u%s\tfailed=%llu\n", candidates.size(), best,
              bestThreads, fields.c_str(), static_cast<unsigned long long>(failed.load()));
  LocalFree(argv);
  return 0;
}
