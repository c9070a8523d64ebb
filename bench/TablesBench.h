// Times the phases after the walk on made-up tables of growing sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// For each size: matching by name and size, pruning and the scan's sort, run
// by the real worker on made-up tables, then SortFiles by every key on the
// walked table and on the pruned one. Prints the times and how each grows
// from one size to the next against n and n log n. Returns non-zero when a
// result looks wrong.
int RunTablesMode(const std::vector<std::size_t>& sizes, std::uint64_t seed, int repeat);

}  // namespace bench
