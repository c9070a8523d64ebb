// Scan tables made up in memory, as a walk of a large tree would leave them,
// for timing the phases after the walk without a disk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// Replaces FolderTable and FileTable with a deterministic made-up walk of
// fileCount files in about fileCount / 25 nested folders under one root:
// file entries in walk order (by folder), varied sizes (many small, some
// large, a few empty), names partly Cyrillic, and about a third of them
// copies of others (the same size and the same name, a name differing only
// in case, or another name) in other folders. The root names no existing
// folder.
void MakeSyntheticTables(std::size_t fileCount, std::uint64_t seed);

}  // namespace bench
