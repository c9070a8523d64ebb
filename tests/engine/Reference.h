// The scan and the sort written plainly, loop by loop, as the program's
// behaviour is defined: every file tested against the first member of each
// group, entries deleted one at a time, the sort by passes of adjacent
// swaps. Slow; the fast engine must give exactly its tables and reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Scan.h"

// BeginScan and the whole of the worker's Execute, on the same tables.
// Files are compared by reading them whole: a file that can't be read, or
// whose real length differs from the other's, matches nothing by content.
void ReferenceScan(const std::vector<std::string>& folders, TMatchCriteria criteria,
                   bool subfolders, IScanReports& reports);

void ReferenceSortFiles(std::string_view key);
