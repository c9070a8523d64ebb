#include "engine/RowSet.h"

#include <algorithm>
#include <cstddef>

#include "engine/Shared.h"

TRowSet RowRun(std::uint32_t first, std::uint32_t count) {
  const std::size_t begin = std::min<std::size_t>(first, FileTable.size());
  const std::size_t end = std::min<std::size_t>(begin + count, FileTable.size());
  TRowSet rows(end - begin);
  for (std::size_t i = begin; i < end; ++i) rows[i - begin] = static_cast<std::uint32_t>(i);
  return rows;
}
