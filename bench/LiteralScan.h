// The scan written as plain pairwise loops and adjacent-swap passes, the
// way its results are defined: the yardstick the engine's scan is timed
// against. Name and size only; content criteria are refused.
#pragma once

#include "bench/TimedReports.h"
#include "engine/Scan.h"

namespace bench {

// Runs the whole scan on the tables BeginScan prepared, on this thread,
// making the same reports as the worker. Returns false (and does nothing)
// when the content criterion is set.
bool RunLiteralScan(IScanReports& reports);

// The phases one by one, on the current tables.
void LiteralWalk(IScanReports& reports);
void LiteralMatch(IScanReports& reports);
void LiteralPrune(IScanReports& reports);
void LiteralSortByGroup();

}  // namespace bench
