// Grouping items by a key given as a hash and an exact equality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Groups items by a key given as a hash and an exact equality, in one pass
// through an open-addressed table. Appends every group of two or more to
// out (items in their given order), each closed by its end in ends. The
// items: an array of them, or TGrouper::kAll for 0, 1, 2 … (no array).
class TGrouper {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr struct TAll {
    std::uint32_t operator[](std::size_t k) const { return static_cast<std::uint32_t>(k); }
  } kAll{};

  template <class Items, class Hash, class Same>
  void Group(const Items& items, std::size_t count, Hash hash, Same same,
             std::vector<std::uint32_t>& out, std::vector<std::uint32_t>& ends) {
    if (count < 2) return;
    std::size_t size = 8;
    while (size < 2 * count) size <<= 1;
    slots_.assign(size, kNone);
    groups_.clear();
    // At most one group per item: reserved, as a list grown by doubling
    // holds its old copy and the new one at once.
    groups_.reserve(count);
    next_.assign(count, kNone);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint64_t h = hash(items[k]);
      for (std::size_t s = h & (size - 1);; s = (s + 1) & (size - 1)) {
        const std::uint32_t g = slots_[s];
        if (g == kNone) {
          slots_[s] = static_cast<std::uint32_t>(groups_.size());
          groups_.push_back({h, k, k});
          break;
        }
        TGroup& group = groups_[g];
        if (group.Hash == h && same(items[group.First], items[k])) {
          next_[group.Last] = k;
          group.Last = k;
          break;
        }
      }
    }
    for (const TGroup& group : groups_) {
      if (group.First == group.Last) continue;  // one item
      for (std::uint32_t k = group.First; k != kNone; k = next_[k]) out.push_back(items[k]);
      ends.push_back(static_cast<std::uint32_t>(out.size()));
    }
  }

 private:
  // 16 bytes: a million of them are reserved for a million items.
  struct TGroup {
    std::uint64_t Hash;
    std::uint32_t First, Last;  // positions in the items
  };
  std::vector<std::uint32_t> slots_;
  std::vector<TGroup> groups_;
  std::vector<std::uint32_t> next_;
};
