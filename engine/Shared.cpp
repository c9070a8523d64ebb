#include "engine/Shared.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

#include "engine/ParallelSort.h"
#include "platform/Platform.h"

std::vector<TFolderEntry> FolderTable;
std::vector<TFileEntry> FileTable;
TMatchCriteria MatchCriteria;
bool ScanSubfolders = true;

std::string FileEntryRealName(const TFileEntry& entry) {
  const std::string* own = EntryFacts.OwnName(entry);
  return own != nullptr ? *own : platform::AnsiToUtf8(entry.Name.View());
}

platform::RealPath RealFolderPath(std::int32_t index) {
  // No own names kept: the tables' path is the real one.
  if (!EntryFacts.HasFolderOwnNames() && index >= 0 && static_cast<std::size_t>(index) < FolderTable.size())
    return {platform::AnsiToUtf8(BuildFolderPath(index))};
  std::vector<std::int32_t> chain;
  for (std::int32_t i = index; i > 0 && static_cast<std::size_t>(i) < FolderTable.size();
       i = FolderTable[static_cast<std::size_t>(i)].ParentIndex)
    chain.push_back(i);
  platform::RealPath path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string* own = EntryFacts.FolderOwnName(*it);
    path.Utf8 += own != nullptr ? *own : platform::AnsiToUtf8(FolderTable[static_cast<std::size_t>(*it)].Name.View());
    path.Utf8 += platform::kPathSeparator;
  }
  return path;
}

platform::RealPath RealFilePath(const TFileEntry& entry) {
  platform::RealPath path = RealFolderPath(entry.FolderIndex);
  path.Utf8 += FileEntryRealName(entry);
  return path;
}

void AppendNameKey(const TFileEntry& entry, std::string& key) {
  const std::string* own = EntryFacts.OwnName(entry);
  if (own == nullptr)
    platform::AppendIgnoreCaseKey(entry.Name.View(), key);
  else
    platform::AppendIgnoreCaseKeyUtf8(*own, key);
}

bool SameRealName(const TFileEntry& a, const TFileEntry& b) {
  const std::string *ra = EntryFacts.OwnName(a), *rb = EntryFacts.OwnName(b);
  if (ra == nullptr && rb == nullptr) return a.Name.View() == b.Name.View();
  return ra != nullptr && rb != nullptr && *ra == *rb;
}

void TNameField::Assign(std::string_view text) {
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
  EntryFacts.Renumber();
}

namespace {

// An integer key and the entry's position, packed so that one unsigned
// comparison orders by key and keeps equal keys in table order.
// key(i) gives entry i's key.
template <typename Key>
std::vector<std::uint64_t> PackedKeys(Key key) {
  std::vector<std::uint64_t> packed(FileTable.size());
  for (std::size_t i = 0; i < FileTable.size(); ++i) {
    packed[i] = static_cast<std::uint64_t>(key(i)) << 32 | i;
  }
  return packed;
}

// Signed 32-bit values mapped to unsigned ones in the same order.
std::uint32_t SignedOrder(std::int32_t v) { return static_cast<std::uint32_t>(v) ^ 0x80000000u; }

// The rank of each key among the keys, in byte order; equal keys share a
// rank. The sort compares the keys' first sixteen bytes as two numbers and
// looks further only where those are equal (names often share a start, and
// the locale's keys spend two bytes on each character).
// Keys: anything with size() and [i] giving key i (as a string_view).
template <typename Keys>
std::vector<std::uint32_t> RanksOfKeys(const Keys& keys) {
  struct TItem {
    std::uint64_t High, Low;
    std::uint32_t Index;
  };
  const auto bigEndian = [](std::string_view key, std::size_t from) {
    std::uint64_t v = 0;
    for (std::size_t b = from; b < from + 8; ++b) {
      v = v << 8 | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
    }
    return v;
  };
  std::vector<TItem> items(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string_view key(keys[i]);
    items[i] = {bigEndian(key, 0), bigEndian(key, 8), static_cast<std::uint32_t>(i)};
  }
  const auto same = [&](const TItem& a, const TItem& b) {
    return a.High == b.High && a.Low == b.Low &&
           std::string_view(keys[a.Index]) == std::string_view(keys[b.Index]);
  };
  ParallelSort(items, [&](const TItem& a, const TItem& b) {
    if (a.High != b.High) return a.High < b.High;
    if (a.Low != b.Low) return a.Low < b.Low;
    return std::string_view(keys[a.Index]) < std::string_view(keys[b.Index]);
  });
  std::vector<std::uint32_t> rank(keys.size());
  std::uint32_t r = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0 && !same(items[k], items[k - 1])) ++r;
    rank[items[k].Index] = r;
  }
  return rank;
}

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
    if (!EntryFacts.HasFolderOwnNames()) {
      keys.push_back(platform::IgnoreCaseKey(BuildFolderPath(file.FolderIndex)));
    } else {
      keys.emplace_back();
      platform::AppendIgnoreCaseKeyUtf8(RealFolderPath(file.FolderIndex).Utf8, keys.back());
    }
    folders.push_back(file.FolderIndex);
  }
  const std::vector<std::uint32_t> keyRank = RanksOfKeys(keys);
  std::vector<std::uint32_t> rank(FolderTable.size(), 0);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    rank[static_cast<std::size_t>(folders[k])] = keyRank[k];
  }
  return rank;
}

// The rank of each file's name, ordered as CompareTextIgnoreCase orders
// them; names that compare equal share a rank. The locale's keys cost the
// most, so they are made on several threads for a big table, each thread
// writing its share of keys into one buffer of its own.
std::vector<std::uint32_t> NameRanks() {
  const std::size_t n = FileTable.size();
  constexpr std::size_t kPerThread = 16384;
  const std::size_t threads = std::min<std::size_t>(
      {std::max(1u, std::thread::hardware_concurrency()), 8, n / kPerThread + 1});
  const std::size_t share = n / threads + 1;
  std::vector<std::string> buffers(threads);
  std::vector<std::size_t> ends(n);  // where entry i's key ends in its buffer
  const auto makeKeys = [&](std::size_t t) {
    const std::size_t begin = std::min(n, t * share), end = std::min(n, (t + 1) * share);
    std::string& buffer = buffers[t];
    buffer.reserve((end - begin) * 32);
    for (std::size_t i = begin; i < end; ++i) {
      AppendNameKey(FileTable[i], buffer);
      ends[i] = buffer.size();
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(makeKeys, t);
  makeKeys(0);
  for (std::thread& helper : helpers) helper.join();

  // Each key found through its end in its thread's buffer: a million
  // views (16 bytes each) beside the ends would be one more table.
  struct TKeys {
    const std::vector<std::string>& Buffers;
    const std::vector<std::size_t>& Ends;
    std::size_t Share;
    std::size_t size() const { return Ends.size(); }
    std::string_view operator[](std::size_t i) const {
      const std::size_t begin = i % Share == 0 ? 0 : Ends[i - 1];
      return std::string_view(Buffers[i / Share]).substr(begin, Ends[i] - begin);
    }
  };
  return RanksOfKeys(TKeys{buffers, ends, share});
}

// Puts entry order[k] at place k, in place: each cycle of the permutation
// is followed once, so no second table (148 MB for a million entries) is
// needed.
void ApplyOrder(const std::vector<std::uint32_t>& order) {
  std::vector<bool> placed(order.size(), false);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (placed[k]) continue;
    placed[k] = true;
    if (order[k] == k) continue;
    const TFileEntry first = FileTable[k];
    std::size_t to = k;
    for (std::size_t from = order[k]; from != k; from = order[from]) {
      FileTable[to] = FileTable[from];
      placed[from] = true;
      to = from;
    }
    FileTable[to] = first;
  }
}

void ApplyPacked(std::vector<std::uint64_t>& packed) {
  ParallelSort(packed, std::less<std::uint64_t>());
  std::vector<std::uint32_t> order(packed.size());
  for (std::size_t i = 0; i < packed.size(); ++i) {
    order[i] = static_cast<std::uint32_t>(packed[i]);
  }
  ApplyOrder(order);
}

// By group, where no number exceeds the table's size (a scan's groups are
// numbered 1, 2, … in table order): each entry counted into its number's
// place, in table order, which is the stable sort's order without a
// comparison sort. False, nothing changed, for a table of greater numbers.
bool PlaceByGroup() {
  const std::size_t n = FileTable.size();
  std::uint32_t most = 0;
  for (const TFileEntry& file : FileTable) most = std::max(most, file.Group);
  if (most > n) return false;
  // Per number: how many entries hold it, then its first place.
  std::vector<std::uint32_t> place(static_cast<std::size_t>(most) + 1, 0);
  for (const TFileEntry& file : FileTable) ++place[file.Group];
  std::uint32_t at = 0;
  for (std::uint32_t& p : place) {
    const std::uint32_t count = p;
    p = at;
    at += count;
  }
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[place[FileTable[i].Group]++] = static_cast<std::uint32_t>(i);
  ApplyOrder(order);
  return true;
}

}  // namespace

// Ascending and stable, with every key computed once: the same order that
// repeated passes of adjacent swaps give, at the cost of one sort.
void SortFiles(std::string_view key) {
  if (FileTable.size() < 2) return;
  std::vector<std::uint64_t> packed;
  if (key == "Double") {
    if (PlaceByGroup()) return;
    packed = PackedKeys([](std::size_t i) { return FileTable[i].Group; });
  } else if (key == "Size") {
    packed = PackedKeys([](std::size_t i) { return SignedOrder(FileTable[i].Size); });
  } else if (key == "Time") {
    packed = PackedKeys([](std::size_t i) { return SignedOrder(FileTable[i].Time); });
  } else if (key == "Folder") {
    const std::vector<std::uint32_t> rank = FolderRanks();
    packed = PackedKeys(
        [&](std::size_t i) { return rank[static_cast<std::size_t>(FileTable[i].FolderIndex)]; });
  } else if (key == "Name") {
    const std::vector<std::uint32_t> rank = NameRanks();
    packed = PackedKeys([&](std::size_t i) { return rank[i]; });
  } else {
    return;
  }
  ApplyPacked(packed);
}
