// The matching phase of a scan: numbers the groups of FileTable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ScanTerms.h"

// Gives every file that has at least one duplicate under MatchCriteria the
// number of its group, 1, 2, 3 … in the order of each group's first member,
// and reports "j из n-1 " for every file j in order, testing StopRequested
// before each. Returns early, leaving the numbering incomplete, once a stop
// is requested.
void MatchFiles(IScanReports& reports);

class TCacheRun;
// The same, taking the content classes of unchanged files from the scan's
// use of the content cache, and keeping there what the content splits
// found (cache: nullptr for none).
void MatchFiles(IScanReports& reports, TCacheRun* cache);

// A seam for tests: the hash of a name key in place of the program's (a
// test makes every hash collide, so that only the comparison of the keys
// tells names apart); nullptr, the default: the program's.
extern std::uint64_t (*NameKeyHashSeam)(const char* key, std::size_t size);
