// A set of rows of FileTable, as the result window's commands take them.
#pragma once

#include <cstdint>
#include <vector>

// A set of rows: FileTable indices, ascending, each once. Indices past the
// table's end are ignored.
using TRowSet = std::vector<std::uint32_t>;
// The indices of the count entries from first that exist.
TRowSet RowRun(std::uint32_t first, std::uint32_t count);
