#include "engine/Shared.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/Platform.h"

std::vector<TFolderEntry> FolderTable;
std::vector<TFileEntry> FileTable;
TMatchCriteria MatchCriteria;
bool ScanSubfolders = true;

void TShortName::Assign(std::string_view text) {
  const std::size_t n = std::min(text.size(), kMaxLength);
  Length = static_cast<std::uint8_t>(n);
  std::memcpy(Chars, text.data(), n);
  std::memset(Chars + n, 0, kMaxLength - n);
}

std::string BuildFolderPath(std::int32_t index) {
  // Measure the chain first, then fill the path from its end backwards:
  // one allocation, no inserts at the front.
  std::size_t length = 0;
  for (std::int32_t i = index; i != 0; i = FolderTable[static_cast<std::size_t>(i)].ParentIndex) {
    length += FolderTable[static_cast<std::size_t>(i)].Name.Length + 1u;
  }
  std::string result(length, platform::kPathSeparator);
  std::size_t end = length;
  for (std::int32_t i = index; i != 0; i = FolderTable[static_cast<std::size_t>(i)].ParentIndex) {
    const std::string_view name = FolderTable[static_cast<std::size_t>(i)].Name.View();
    end -= name.size() + 1;
    std::memcpy(result.data() + end, name.data(), name.size());
  }
  return result;
}

void DeleteFileEntry(std::uint32_t index) {
  if (index >= FileTable.size()) return;
  FileTable.erase(FileTable.begin() + index);
}

namespace {

// An integer key and the entry's position, packed so that one unsigned
// comparison orders by key and keeps equal keys in table order.
std::vector<std::uint64_t> PackedKeys(std::uint32_t (*key)(const TFileEntry&)) {
  std::vector<std::uint64_t> packed(FileTable.size());
  for (std::size_t i = 0; i < FileTable.size(); ++i) {
    packed[i] = static_cast<std::uint64_t>(key(FileTable[i])) << 32 | i;
  }
  return packed;
}

// Signed 32-bit values mapped to unsigned ones in the same order.
std::uint32_t SignedOrder(std::int32_t v) { return static_cast<std::uint32_t>(v) ^ 0x80000000u; }

// Each referenced folder's rank among the referenced folders' paths,
// ordered as CompareTextIgnoreCase orders them; equal paths share a rank.
std::vector<std::uint32_t> FolderRanks() {
  constexpr std::uint32_t kUnseen = 0xFFFFFFFFu;
  std::vector<std::uint32_t> slot(FolderTable.size(), kUnseen);
  std::vector<std::string> keys;
  std::vector<std::int32_t> folders;
  for (const TFileEntry& file : FileTable) {
    std::uint32_t& s = slot[static_cast<std::size_t>(file.FolderIndex)];
    if (s != kUnseen) continue;
    s = static_cast<std::uint32_t>(keys.size());
    keys.push_back(platform::IgnoreCaseKey(BuildFolderPath(file.FolderIndex)));
    folders.push_back(file.FolderIndex);
  }
  std::vector<std::uint32_t> byKey(keys.size());
  std::iota(byKey.begin(), byKey.end(), 0u);
  std::sort(byKey.begin(), byKey.end(),
            [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  std::vector<std::uint32_t> rank(FolderTable.size(), 0);
  std::uint32_t r = 0;
  for (std::size_t k = 0; k < byKey.size(); ++k) {
    if (k > 0 && keys[byKey[k]] != keys[byKey[k - 1]]) ++r;
    rank[static_cast<std::size_t>(folders[byKey[k]])] = r;
  }
  return rank;
}

void ApplyOrder(const std::vector<std::uint32_t>& order) {
  std::vector<TFileEntry> sorted;
  sorted.reserve(FileTable.size());
  for (const std::uint32_t i : order) sorted.push_back(FileTable[i]);
  FileTable = std::move(sorted);
}

void ApplyPacked(std::vector<std::uint64_t>& packed) {
  std::sort(packed.begin(), packed.end());
  std::vector<std::uint32_t> order(packed.size());
  for (std::size_t i = 0; i < packed.size(); ++i) {
    order[i] = static_cast<std::uint32_t>(packed[i]);
  }
  ApplyOrder(order);
}

}  // namespace

// Ascending and stable, with every key computed once: the same order that
// repeated passes of adjacent swaps give, at the cost of one sort.
void SortFiles(std::string_view key) {
  if (FileTable.size() < 2) return;
  std::vector<std::uint64_t> packed;
  if (key == "Double") {
    packed = PackedKeys([](const TFileEntry& f) { return f.Group; });
  } else if (key == "Size") {
    packed = PackedKeys([](const TFileEntry& f) { return SignedOrder(f.Size); });
  } else if (key == "Time") {
    packed = PackedKeys([](const TFileEntry& f) { return SignedOrder(f.Time); });
  } else if (key == "Folder") {
    const std::vector<std::uint32_t> rank = FolderRanks();
    packed.resize(FileTable.size());
    for (std::size_t i = 0; i < FileTable.size(); ++i) {
      packed[i] = static_cast<std::uint64_t>(rank[static_cast<std::size_t>(FileTable[i].FolderIndex)]) << 32 | i;
    }
  } else if (key == "Name") {
    std::vector<std::string> keys(FileTable.size());
    for (std::size_t i = 0; i < FileTable.size(); ++i) {
      keys[i] = platform::IgnoreCaseKey(FileTable[i].Name.View());
    }
    std::vector<std::uint32_t> order(FileTable.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    ApplyOrder(order);
    return;
  } else {
    return;
  }
  ApplyPacked(packed);
}
