// sverkol-openloop (Windows build): what a file costs the system, nothing
// else. Lists a tree once (untimed), takes its candidate files (those whose
// size another file shares, empty ones left out, as a content scan does),
// then for each thread count opens, reads the first 64 KiB of and closes
// every candidate, the threads taking files from one counter; prints the
// time of each thread count and a result line for scripts.
//
// --calls gives variants of the loop, each a '+'-joined list of calls made
// per file beside the bare open, read and close, to see what each costs:
//   size   GetFileSizeEx after the open
//   index  NtQueryInformationFile(FileInternalInformation): the file index
//   stat   NtQueryInformationFile(FileStatInformation): index and size at once
//   end    one more ReadFile of 1 byte after the first read
//   ansi   the open by the 8-bit path (CreateFileA) instead of the wide one
//   big    the first read 128 KiB + 1 instead of 64 KiB
//   sized  the files taken in the order of their sizes (as a content scan
//          takes them), not in the order of the walk
// The variants take turns within each round, so they see the same machine.
//
//   sverkol-openloop.exe [--threads 1,2,4,8,16] [--repeat N] [--calls bare,size+index,...] FOLDER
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
  std::string Ansi;
  std::uint64_t Size;
};

enum : unsigned { kSize = 1, kIndex = 2, kStat = 4, kEnd = 8, kAnsi = 16, kBig = 32, kSized = 64 };

struct TVariant {
  std::string Name;
  unsigned Calls = 0;
};

using TQuery = LONG(WINAPI*)(HANDLE, void* status, void* info, ULONG length, int infoClass);

TQuery NtQuery() {
  static const auto query = reinterpret_cast<TQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  return query;
}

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
        const std::wstring path = at + L"\\" + name;
        char ansi[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
        files.push_back({path, ansi, static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow});
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
}

// Opens, reads the first 64 KiB of and closes each file, with the variant's
// calls beside; returns the seconds.
double Loop(const std::vector<TFile>& files, unsigned threads, unsigned calls,
            std::atomic<std::uint64_t>& failed) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(131073);
    const DWORD first = (calls & kBig) != 0 ? 131073 : 65536;
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      const HANDLE h =
          (calls & kAnsi) != 0
              ? CreateFileA(files[i].Ansi.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
              : CreateFileW(files[i].Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        ++failed;
        continue;
      }
      struct {
        LONG_PTR Status;
        ULONG_PTR Information;
      } status{};
      if ((calls & kSize) != 0) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(h, &size)) ++failed;
      }
      if ((calls & kIndex) != 0) {
        LARGE_INTEGER index{};
        if (NtQuery() == nullptr || NtQuery()(h, &status, &index, sizeof index, 6) < 0) ++failed;
      }
      if ((calls & kStat) != 0) {
        char info[128] = {};  // FILE_STAT_INFORMATION: 72 bytes
        if (NtQuery() == nullptr || NtQuery()(h, &status, info, sizeof info, 68) < 0) ++failed;
      }
      DWORD got = 0;
      if (!ReadFile(h, buffer.data(), first, &got, nullptr)) ++failed;
      if ((calls & kEnd) != 0 && !ReadFile(h, buffer.data(), 1, &got, nullptr)) ++failed;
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
  std::vector<TVariant> variants = {{"bare", 0}};
  std::wstring folder;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--threads" && i + 1 < argc) {
      threadCounts.clear();
      for (wchar_t* p = argv[++i]; *p != 0;) {
        threadCounts.push_back(static_cast<unsigned>(std::max(1l, std::wcstol(p, &p, 10))));
        if (*p == L',') ++p;
      }
    } else if (a == L"--calls" && i + 1 < argc) {
      variants.clear();
      std::wstring list = argv[++i];
      list += L',';
      for (std::size_t from = 0, to; (to = list.find(L',', from)) != std::wstring::npos; from = to + 1) {
        const std::wstring spec = list.substr(from, to - from);
        TVariant v;
        v.Name.assign(spec.begin(), spec.end());
        const std::wstring parts = spec + L'+';
        for (std::size_t f = 0, t; (t = parts.find(L'+', f)) != std::wstring::npos; f = t + 1) {
          const std::wstring call = parts.substr(f, t - f);
          if (call == L"size") v.Calls |= kSize;
          else if (call == L"index") v.Calls |= kIndex;
          else if (call == L"stat") v.Calls |= kStat;
          else if (call == L"end") v.Calls |= kEnd;
          else if (call == L"ansi") v.Calls |= kAnsi;
          else if (call == L"big") v.Calls |= kBig;
          else if (call == L"sized") v.Calls |= kSized;
          else if (call != L"bare") {
            std::fprintf(stderr, "unknown call: %ls\n", call.c_str());
            return 2;
          }
        }
        if (!spec.empty()) variants.push_back(v);
      }
    } else if (a == L"--repeat" && i + 1 < argc) {
      repeat = std::max(1, _wtoi(argv[++i]));
    } else {
      folder = a;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: sverkol-openloop.exe [--threads 1,2,4,8,16] [--repeat N] [--calls bare,size+index,...] FOLDER\n");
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
  std::vector<TFile> sized = candidates;
  std::stable_sort(sized.begin(), sized.end(), [](const TFile& a, const TFile& b) { return a.Size < b.Size; });
  Loop(candidates, 4, 0, failed);  // warm-up
  std::string fields;
  double best = 1e9;
  unsigned bestThreads = 0;
  for (const unsigned threads : threadCounts) {
    std::vector<std::vector<double>> times(variants.size());
    for (int r = 0; r < repeat; ++r) {
      for (std::size_t v = 0; v < variants.size(); ++v) {
        times[v].push_back(Loop((variants[v].Calls & kSized) != 0 ? sized : candidates, threads,
                                variants[v].Calls, failed));
      }
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
      std::sort(times[v].begin(), times[v].end());
      const double median = times[v][times[v].size() / 2];
      std::printf("threads %2u %-16s %.3f s (median of %d)\n", threads, variants[v].Name.c_str(), median, repeat);
      const std::string suffix = variants.size() == 1 ? "" : "-" + variants[v].Name;
      fields += "\tthreads" + std::to_string(threads) + suffix + "=" + std::to_string(median);
      if (v == 0 && median < best) best = median, bestThreads = threads;
    }
  }
  std::printf("result\tcandidates=%zu\tbest=%.6f\tbest-threads=%u%s\tfailed=%llu\n", candidates.size(), best,
              bestThreads, fields.c_str(), static_cast<unsigned long long>(failed.load()));
  LocalFree(argv);
  return 0;
}
