// The scan: BeginScan prepares the tables, TProgressThread walks, matches,
// prunes and sorts on a worker thread and reports as it goes (its stages,
// numbered, on TScan::Run in Scan.cpp).
#pragma once

#include <string>
#include <vector>

#include "engine/ScanTerms.h"
#include "engine/Shared.h"
#include "platform/Thread.h"

// Stores the criteria and the subfolder option and rebuilds the tables:
// the placeholder and one root entry per listed folder (each ending in the
// path separator), skipping, with subfolders on, a folder that lies inside
// one listed before it. Starts nothing.
void BeginScan(const std::vector<std::string>& folders, TMatchCriteria criteria,
               bool subfolders);

// For tests: called by the worker as matching begins, where a test throws
// as a fault on the way would; nullptr (the default): nothing.
extern void (*BeforeMatchingSeam)();

class TProgressThread : public platform::TThread {
 public:
  explicit TProgressThread(IScanReports& reports) : reports_(reports) {}
  ~TProgressThread() override { WaitFor(); }

  // Whether the scan ended as stopped, its tables emptied (by a stop
  // request, running out of memory or a failure on the way, which
  // IScanReports::ShowFailure tells apart); read after WaitFor.
  bool Stopped() const { return stopped_; }

 protected:
  void Execute() override;

 private:
  IScanReports& reports_;
  bool stopped_ = false;
};
