// The scan and the sort written plainly, loop by loop, as the program's
// behaviour is defined: every file tested against the first member of each
// group, entries deleted one at a time, the sort by passes of adjacent
// swaps. Slow; the fast engine must give exactly its tables and reports,
// and the benchmarks time the engine against it.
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
// The worker's Execute alone, on the tables BeginScan prepared.
void ReferenceRun(IScanReports& reports);
// Its first phase alone: the walk, with its reports.
void ReferenceWalk(IScanReports& reports);

void ReferenceSortFiles(std::string_view key);
