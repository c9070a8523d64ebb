// The scan: BeginScan prepares the tables, TProgressThread walks, matches,
// prunes and sorts on a worker thread and reports as it goes (its stages,
// numbered, on TScan::Run in Scan.cpp).
#pragma once

#include <string>
#include <vector>

#include "engine/Filters.h"
#include "engine/ScanTerms.h"
#include "engine/Shared.h"
#include "platform/Thread.h"

// Stores the criteria, the subfolder option and the filters (as
// ResultFilters) and rebuilds the tables: the placeholder and one root
// entry per listed folder (each ending in the path separator), skipping,
// with subfolders on, a folder that lies inside one listed before it.
// Starts nothing. A folder whose path is longer than a root's Name holds is
// skipped, unless ownPaths gives its path (ownPaths[i] for folders[i],
// where not empty): its Name is then the path's start with a "?", which
// names no folder, and its own name (EntryFacts) the whole path, by which
// it is listed, shown and saved.
void BeginScan(const std::vector<std::string>& folders, TMatchCriteria criteria, bool subfolders,
               const TScanFilters& filters = {}, const std::vector<platform::RealPath>& ownPaths = {});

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
