/*
 * Gives the engine tests real files to scan and a way to compare results. A temporary tree makes
 * files and folders on disk and removes them when it is destroyed; a scan runs on a worker thread
 * that reports to a recorder, which keeps the events in order and can stop the scan or run an
 * action at a chosen one. The results lie in the global tables, and snapshots of these are
 * compared entry by entry into a text that is empty when they agree. StopRequested is shared by
 * the recorder and the worker, so it is cleared before each run.
 */
#include "tests/engine/ScanFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/Platform.h"

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
bool MakeDirectory(const std::string& path) {
#ifdef _WIN32
  return _mkdir(path.c_str()) == 0;
#else
  return mkdir(path.c_str(), 0755) == 0;
#endif
}
// The result is dropped on purpose: callers try this on paths that may be gone already. The
// trailing underscore matters, as windows.h defines RemoveDirectory as a macro.
void RemoveDirectory_(const std::string& path) {
#ifdef _WIN32
  _rmdir(path.c_str());
#else
  rmdir(path.c_str());
#endif
}
}  // namespace

TTempTree::TTempTree() {
  // Shared by all trees in the process, so two built on the same tick still get different names.
  static std::atomic<int> counter{0};
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string base = std::filesystem::temp_directory_path().string();
  if (base.empty() || base.back() != platform::kPathSeparator) base += platform::kPathSeparator;
  for (int attempt = 0;; ++attempt) {
    std::string dir = base + "sverkol-engine-" + std::to_string(tick % 1000000007) + "-" +
                      std::to_string(counter++);
    // Creating the folder is also the test for a free name, since it fails if the path exists.
    // Each retry takes a new counter value; after 102 failures the constructor throws.
    if (MakeDirectory(dir)) {
      root_ = dir + platform::kPathSeparator;
      return;
    }
    if (attempt > 100) throw std::runtime_error("can't make a temporary folder in " + base);
  }
}

TTempTree::~TTempTree() {
  // Newest first, so a folder's contents go before the folder itself. A file written twice is
  // listed twice; the second removal fails without harm, as does that of an entry already taken
  // away by Remove.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    const std::string path = Path(*it);
    // On Windows std::remove doesn't delete folders, hence the second try.
    if (std::remove(path.c_str()) != 0) RemoveDirectory_(path);
  }
  // root_ ends in a separator, which is cut off here. The folder goes only if it is empty by now.
  RemoveDirectory_(root_.substr(0, root_.size() - 1));
}

// Tests write '/' on every platform; here it becomes the native separator.
std::string TTempTree::Path(const std::string& rel) const {
  std::string path = root_ + rel;
  for (char& c : path) {
    if (c == '/') c = platform::kPathSeparator;
  }
  return path;
}

std::string TTempTree::Folder(const std::string& rel) const {
  // root_ already ends in a separator, so adding another would double it.
  if (rel.empty()) return root_;
  return Path(rel) + platform::kPathSeparator;
}

void TTempTree::MakeFolder(const std::string& rel) {
  // Makes one level only: for "a/b", "a" must have been made before.
  if (!MakeDirectory(Path(rel))) throw std::runtime_error("can't make folder " + rel);
  made_.push_back(rel);
}

void TTempTree::WriteFile(const std::string& rel, const std::string& bytes) {
  // Replaces an existing file. Binary mode keeps line ends on Windows as given.
  std::FILE* f = std::fopen(Path(rel).c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("can't write " + rel);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!ok) throw std::runtime_error("can't write " + rel);
  made_.push_back(rel);
}

void TTempTree::WriteFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [rel, bytes] : files) WriteFile(rel, bytes);
}

// Makes a file of a large stated length while writing just a few bytes; the rest reads as zeros.
// Offsets must lie below length: a byte beyond it would lengthen the file on POSIX but be cut off
// on Windows.
void TTempTree::WriteSparse(const std::string& rel, std::int64_t length,
                            const std::vector<std::pair<std::int64_t, char>>& bytes) {
  const std::string path = Path(rel);
#ifdef _WIN32
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("can't write " + rel);
  DWORD got = 0;
  // The result isn't checked: without sparse support the file has the same length and contents,
  // but takes up more disk space.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
  LARGE_INTEGER at;
  bool ok = true;
  for (const auto& [offset, byte] : bytes) {
    at.QuadPart = offset;
    DWORD written = 0;
    // The leading :: picks the Win32 function over the member WriteFile. After a first failure ok
    // skips the remaining writes, but the handle is still closed below.
    ok = ok && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
         ::WriteFile(h, &byte, 1, &written, nullptr) && written == 1;
  }
  at.QuadPart = length;
  // SetEndOfFile sets the length at the current position, so the pointer has to be moved there
  // first.
  ok = ok && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("can't write " + rel);
  bool ok = ftruncate(fd, static_cast<off_t>(length)) == 0;
  for (const auto& [offset, byte] : bytes) {
    ok = ok && pwrite(fd, &byte, 1, static_cast<off_t>(offset)) == 1;
  }
  ::close(fd);
#endif
  // Recorded before the check, so that a file left half written by a failure is removed too.
  made_.push_back(rel);
  if (!ok) throw std::runtime_error("can't write " + rel);
}

void TTempTree::Remove(const std::string& rel) {
  const std::string path = Path(rel);
  if (std::remove(path.c_str()) != 0) RemoveDirectory_(path);
}

std::ostream& operator<<(std::ostream& out, const TEvent& event) {
  switch (event.Kind) {
    case TEvent::kOperation: return out << "Operation(\"" << event.Text << "\")";
    case TEvent::kProgress: return out << "Progress(\"" << event.Text << "\")";
    case TEvent::kIdle: return out << "Idle()";
  }
  return out;
}

TEvent Operation(std::string_view text) { return {TEvent::kOperation, std::string(text)}; }
TEvent Progress(std::string_view text) { return {TEvent::kProgress, std::string(text)}; }
TEvent Idle() { return {TEvent::kIdle, {}}; }

TRecorder::TRecorder(TEvent trigger, std::function<void()> action)
    : hasTrigger_(true), trigger_(std::move(trigger)), action_(std::move(action)) {}

void TRecorder::ShowOperation(std::string_view text) { Record(Operation(text)); }
void TRecorder::ShowProgress(std::string_view text) { Record(Progress(text)); }
void TRecorder::SetScanIdle() { Record(Idle()); }

void TRecorder::Record(TEvent event) {
  // Compared before the event is moved into the list below.
  const bool fire = hasTrigger_ && !fired_ && event == trigger_;
  Events.push_back(std::move(event));
  if (!fire) return;
  // Set before the action runs, so a report made from within the action can't fire it again. The
  // event is already in Events when the action sees it.
  fired_ = true;
  if (action_) {
    action_();
  } else {
    // With no action given, the trigger asks the scan to stop.
    StopRequested = true;
  }
}

std::vector<TEvent> TRecorder::Phases() const {
  std::vector<TEvent> phases;
  for (const TEvent& e : Events) {
    // Progress events are left out, the others keep their order.
    if (e.Kind != TEvent::kProgress) phases.push_back(e);
  }
  return phases;
}

int TRecorder::IdleCount() const {
  int n = 0;
  for (const TEvent& e : Events) n += e.Kind == TEvent::kIdle;
  return n;
}

bool RunScan(const std::vector<std::string>& folders, TMatchCriteria criteria, bool subfolders,
             IScanReports& reports) {
  BeginScan(folders, criteria, subfolders);
  // Must come before Start: cleared later, it could wipe out a stop that the recorder had already
  // asked for.
  StopRequested = false;
  TProgressThread worker(reports);
  worker.Start();
  // Once this returns, the worker no longer touches the tables, so the caller can read them.
  worker.WaitFor();
  return worker.Stopped();
}

TTables TTables::Take() { return {FolderTable, FileTable}; }

namespace {
std::string Show(const TFileEntry& f) {
  std::ostringstream out;
  out << "{folder " << f.FolderIndex << ", group " << f.Group << ", time " << f.Time << ", size "
      << f.Size << ", name \"" << f.Name.View() << "\"}";
  return out.str();
}
}  // namespace

// Describes the first difference only, or returns an empty string if there is none. Folder counts
// are checked first, which keeps the index into both folder lists valid.
std::string Difference(const TTables& expected, const TTables& actual) {
  std::ostringstream out;
  if (expected.Folders.size() != actual.Folders.size()) {
    out << "folder count " << expected.Folders.size() << " vs " << actual.Folders.size();
    return out.str();
  }
  // Entry 0 isn't compared; real folders start at 1.
  for (std::size_t i = 1; i < expected.Folders.size(); ++i) {
    const TFolderEntry& e = expected.Folders[i];
    const TFolderEntry& a = actual.Folders[i];
    if (e.ParentIndex != a.ParentIndex || e.Name.View() != a.Name.View()) {
      out << "folder " << i << ": " << e.ParentIndex << " \"" << e.Name.View() << "\" vs "
          << a.ParentIndex << " \"" << a.Name.View() << "\"";
      return out.str();
    }
  }
  // Runs to the longer list, so a surplus entry is shown against "none": with three files expected
  // and two equal ones found, the text starts "file 2 of 3/2".
  const std::size_t n = std::max(expected.Files.size(), actual.Files.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool haveE = i < expected.Files.size(), haveA = i < actual.Files.size();
    if (haveE && haveA) {
      const TFileEntry& e = expected.Files[i];
      const TFileEntry& a = actual.Files[i];
      if (e.FolderIndex == a.FolderIndex && e.Group == a.Group && e.Time == a.Time &&
          e.Size == a.Size && e.Name.View() == a.Name.View()) {
        continue;
      }
    }
    out << "file " << i << " of " << expected.Files.size() << "/" << actual.Files.size() << ": "
        << (haveE ? Show(expected.Files[i]) : "none") << " vs "
        << (haveA ? Show(actual.Files[i]) : "none");
    return out.str();
  }
  return {};
}

// Spreads the low three bits over the three criteria, so a loop from 0 to 7 covers every
// combination; 5 gives {1, 0, 1}.
TMatchCriteria Criteria(int bits) {
  return {static_cast<std::uint8_t>(bits & 1), static_cast<std::uint8_t>((bits >> 1) & 1),
          static_cast<std::uint8_t>((bits >> 2) & 1)};
}

// Builds a label for failure messages, such as "name content +subfolders", or "none -subfolders"
// when no criterion is set.
std::string Describe(TMatchCriteria c, bool subfolders) {
  std::string s;
  s += c.SameName ? "name " : "";
  s += c.SameSize ? "size " : "";
  s += c.SameContent ? "content " : "";
  if (s.empty()) s = "none ";
  s += subfolders ? "+subfolders" : "-subfolders";
  return s;
}
