// Test helpers for the scan: a recording report sink that can request a
// stop on a given report, and table snapshots.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Scan.h"
#include "engine/Shared.h"
#include "tests/support/Entries.h"
#include "tests/support/TempTree.h"

struct TRecordedReport {
  enum TKind { kOperation, kProgress, kIdle, kFailure } Kind;
  std::string Text;
  bool operator==(const TRecordedReport&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TRecordedReport& event);

TRecordedReport Operation(std::string_view text);
TRecordedReport Progress(std::string_view text);
TRecordedReport Idle();
TRecordedReport Failure(std::string_view text);

// Records every report. When it sees the trigger event it runs the action
// (by default: request a stop) once, right after recording it.
class TRecorder : public IScanReports {
 public:
  TRecorder() = default;
  TRecorder(TRecordedReport trigger, std::function<void()> action = nullptr);

  void ShowOperation(std::string_view text) override;
  void ShowProgress(std::string_view text) override;
  void SetScanIdle() override;
  void ShowFailure(std::string_view text) override;

  std::vector<TRecordedReport> Events;
  // Only the operations, the idle report and a failure, in order.
  std::vector<TRecordedReport> Phases() const;
  int IdleCount() const;

 private:
  void Record(TRecordedReport event);
  bool hasTrigger_ = false;
  bool fired_ = false;
  TRecordedReport trigger_{TRecordedReport::kIdle, {}};
  std::function<void()> action_;
};

// BeginScan, then one TProgressThread run to its end, with StopRequested
// cleared before, as the main window does. Returns whether the scan ended
// as stopped.
bool RunScan(const std::vector<std::string>& folders, TMatchCriteria criteria, bool subfolders,
             IScanReports& reports);
// The same, its reports dropped.
bool RunScan(const std::vector<std::string>& folders, TMatchCriteria criteria,
             bool subfolders = true);

// The tables after a scan, comparable field by field.
struct TTables {
  std::vector<TFolderEntry> Folders;
  std::vector<TFileEntry> Files;
  static TTables Take();
};
// Empty when equal; otherwise a description of the first difference.
std::string Difference(const TTables& expected, const TTables& actual);

// A folder past what the tables hold a root (its path longer than 128
// characters, two names of 70) in tree, holding x.bin and sub/y.bin, with
// a copy of each in "other": the folder's name below the root.
std::string MakeFolderPastARoot(const TTempTree& tree);

TMatchCriteria Criteria(int bits);  // bit 0 name, bit 1 size, bit 2 content
std::string Describe(TMatchCriteria criteria, bool subfolders);
