// Times the selection rules and the result's figures on made-up results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// For each size: a made-up result of that many rows (the synthetic walk's
// files in groups of equal size, in group order as a scan leaves them, then
// sorted by name so that groups are split), each rule, the summary, the
// last-copy count of every row and "select every row, then remove them from
// the list". Prints the medians and how each grows from one size to the
// next. Returns non-zero when a rule selects a whole group.
int RunSelectionMode(const std::vector<std::size_t>& sizes, std::uint64_t seed, int repeat);

}  // namespace bench
