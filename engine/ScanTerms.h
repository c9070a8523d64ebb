// What the scan's stages share with the pipeline and with whoever runs a
// scan: the stop flag, the block size, the walk's settings, the counts of
// what was left out, the reports' interface and the worker's texts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Set by the user-interface thread to ask the worker to stop; cleared by
// the starter before each scan.
extern std::atomic<bool> StopRequested;

inline constexpr std::size_t CompareBlockSize = 131072;

// What the last scan left out, counted as it goes and cleared by BeginScan:
// folders it could not list or enter (or list whole) and files it could not
// read (or that changed while they were read), and entries whose names it
// could not hold.
extern std::atomic<std::uint64_t> FoldersLeftOut;
extern std::atomic<std::uint64_t> FilesLeftOut;
// Counts one more of them and keeps its path (UTF-8; a folder's ends in the
// separator) among those LeftOutPaths gives. Called on any of the scan's
// threads. NoteRowLeftOut takes a FileTable row's file.
void NoteFolderLeftOut(std::string_view path);
void NoteFileLeftOut(std::string_view path);
void NoteRowLeftOut(std::uint32_t row);
// The paths of what the last scan left out, sorted: every one where
// KeepEveryLeftOutPath(true) was asked before it, otherwise the first
// kLeftOutPathsKept noted (enough to name the first few).
std::vector<std::string> LeftOutPaths();
void KeepEveryLeftOutPath(bool every);
inline constexpr std::size_t kLeftOutPathsKept = 64;
// Forgets what was left out (BeginScan).
void ClearLeftOut();

// What the last scan's filters left out (engine/Filters.h): files, and
// folders with all below them, counted by the walk and cleared by
// BeginScan. Read once the scan is over.
extern std::atomic<std::uint64_t> FilesFilteredOut;
extern std::atomic<std::uint64_t> FoldersFilteredOut;

// How many threads list folders during the walk, the worker included; 0
// (the default) lets the engine choose, 1 lists every folder on the worker.
// The tables and the reports are the same whatever the number.
void SetWalkThreads(unsigned threads);
unsigned WalkThreads();
inline constexpr unsigned kDefaultWalkThreads = 8;
// The walk gathers the rows it finds in blocks of this many before they go
// into the tables.
inline constexpr std::size_t kWalkBlockRows = 4096;

// The worker's reports. Called on the worker thread; an implementation
// must never make the worker wait for the user-interface thread. A text is
// valid only during the call (progress texts live in a reused buffer), so
// an implementation that keeps it copies it.
class IScanReports {
 public:
  virtual ~IScanReports() = default;
  virtual void ShowOperation(std::string_view text) = 0;  // a phase text
  virtual void ShowProgress(std::string_view text) = 0;   // a progress text
  virtual void SetScanIdle() = 0;                         // the scan is over
  // The scan failed on the way (an error other than running out of
  // memory): text says so and why (UTF-8). Made once, after the reports of
  // the stopped end it had (the tables emptied, SetScanIdle, the stopped
  // phase text), for whoever runs the scan to show; the worker shows nothing.
  virtual void ShowFailure(std::string_view text) = 0;
  // How far the content comparison is: the bytes of the files it has
  // compared, of all the candidate files' bytes (total > 0). Reported only
  // while it runs, each time the share grows by a thousandth or more, and
  // once with done == total at its end. Beside the texts, for whoever can
  // show a share (a taskbar button, a terminal's estimate of the time left).
  virtual void ShowShare(std::uint64_t done, std::uint64_t total) {
    static_cast<void>(done);
    static_cast<void>(total);
  }
};

// The worker's fixed texts (UTF-8).
namespace scantext {
inline constexpr std::string_view kWalk = "Сканирование папок";
inline constexpr std::string_view kTooFew = "Дублирующихся файлов не найдено";
inline constexpr std::string_view kMatch = "Сравнение файлов";
inline constexpr std::string_view kPrune = "Обработка результата";
inline constexpr std::string_view kSort = "Сортировка";
inline constexpr std::string_view kFoundPrefix = "Найдено ";
inline constexpr std::string_view kFoundSuffix = " дублирующихся файлов";
inline constexpr std::string_view kStopped = "Сканирование прервано";
// The failure's text: this, then why.
inline constexpr std::string_view kFailedPrefix = "Сканирование не удалось из-за ошибки: ";
inline constexpr std::string_view kUnknownFault = "неизвестная ошибка";
inline constexpr std::string_view kOf = " из ";
inline constexpr std::string_view kAfterProgress = " ";
}  // namespace scantext
