// Test helpers for the scan: temporary folder trees, a recording report
// sink that can request a stop on a given report, and table snapshots.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Scan.h"
#include "engine/Shared.h"

// A temporary folder with files and subfolders made by the test; removed
// with everything in it when the tree goes.
class TTempTree {
 public:
  TTempTree();
  ~TTempTree();
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  // The root's path, ending in the path separator.
  const std::string& Root() const { return root_; }
  // rel uses '/' between parts; the result uses the platform's separator.
  std::string Path(const std::string& rel) const;
  // A folder's path with its final separator, as a listed folder is given.
  std::string Folder(const std::string& rel) const;
  void MakeFolder(const std::string& rel);
  void WriteFile(const std::string& rel, const std::string& bytes);
  // (path, bytes) pairs.
  void WriteFiles(const std::vector<std::pair<std::string, std::string>>& files);
  // A file of the given length whose bytes are 0 except the given ones;
  // made sparse where the file system allows, so large lengths are cheap.
  void WriteSparse(const std::string& rel, std::int64_t length,
                   const std::vector<std::pair<std::int64_t, char>>& bytes);
  void Remove(const std::string& rel);
  // Removes rel with the tree: for entries the test made itself.
  void Track(const std::string& rel) { made_.push_back(rel); }

 private:
  std::string root_;
  std::vector<std::string> made_;  // folders and files, in the order made
};

struct TEvent {
  enum TKind { kOperation, kProgress, kIdle } Kind;
  std::string Text;
  bool operator==(const TEvent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TEvent& event);

TEvent Operation(std::string_view text);
TEvent Progress(std::string_view text);
TEvent Idle();

// Records every report. When it sees the trigger event it runs the action
// (by default: request a stop) once, right after recording it.
class TRecorder : public IScanReports {
 public:
  TRecorder() = default;
  TRecorder(TEvent trigger, std::function<void()> action = nullptr);

  void ShowOperation(std::string_view text) override;
  void ShowProgress(std::string_view text) override;
  void SetScanIdle() override;

  std::vector<TEvent> Events;
  // Only the operations and the idle report, in order.
  std::vector<TEvent> Phases() const;
  int IdleCount() const;

 private:
  void Record(TEvent event);
  bool hasTrigger_ = false;
  bool fired_ = false;
  TEvent trigger_{TEvent::kIdle, {}};
  std::function<void()> action_;
};

// BeginScan, then one TProgressThread run to its end, with StopRequested
// cleared before, as the main window does. Returns whether the scan ended
// as stopped.
bool RunScan(const std::vector<std::string>& folders, TMatchCriteria criteria, bool subfolders,
             IScanReports& reports);

// The tables after a scan, comparable field by field.
struct TTables {
  std::vector<TFolderEntry> Folders;
  std::vector<TFileEntry> Files;
  static TTables Take();
};
// Empty when equal; otherwise a description of the first difference.
std::string Difference(const TTables& expected, const TTables& actual);

TMatchCriteria Criteria(int bits);  // bit 0 name, bit 1 size, bit 2 content
std::string Describe(TMatchCriteria criteria, bool subfolders);
