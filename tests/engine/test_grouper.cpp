// Grouping by hash and exact equality: the groups, their order and their
// members' order must not depend on the hash, colliding or not.
#include <gtest/gtest.h>

#include <functional>

#include "engine/Grouper.h"

namespace {

struct TGroupCase {
  const char* What;
  std::vector<std::uint32_t> Keys;  // item i has key Keys[i]
  std::vector<std::vector<std::uint32_t>> Groups;
};

TEST(Grouper, GroupsInOrderOfFirstItemWhateverTheHash) {
  const std::vector<TGroupCase> cases = {
      {"no items", {}, {}},
      {"one item", {7}, {}},
      {"all different", {1, 2, 3}, {}},
      {"all equal", {4, 4, 4}, {{0, 1, 2}}},
      {"interleaved", {5, 6, 5, 7, 6, 5}, {{0, 2, 5}, {1, 4}}},
      {"groups in the order of their first items", {9, 8, 8, 9}, {{0, 3}, {1, 2}}},
  };
  const std::vector<std::pair<const char*, std::function<std::uint64_t(std::uint32_t)>>> hashes = {
      {"distinct", [](std::uint32_t k) { return k * 0x9E3779B97F4A7C15ULL; }},
      {"all colliding", [](std::uint32_t) { return std::uint64_t{42}; }},
      {"colliding in pairs", [](std::uint32_t k) { return std::uint64_t{k / 2}; }},
  };
  for (const auto& [hashName, hashOfKey] : hashes) {
    for (const TGroupCase& c : cases) {
      std::vector<std::uint32_t> items(c.Keys.size());
      for (std::uint32_t i = 0; i < items.size(); ++i) items[i] = i;
      // The items as an array, and as TGrouper::kAll (the same 0, 1, 2 …).
      for (const bool array : {true, false}) {
        std::vector<std::uint32_t> out, ends;
        TGrouper grouper;
        const auto hash = [&](std::uint32_t i) { return hashOfKey(c.Keys[i]); };
        const auto same = [&](std::uint32_t a, std::uint32_t b) { return c.Keys[a] == c.Keys[b]; };
        if (array)
          grouper.Group(items.data(), items.size(), hash, same, out, ends);
        else
          grouper.Group(TGrouper::kAll, items.size(), hash, same, out, ends);
        std::vector<std::vector<std::uint32_t>> groups;
        std::uint32_t begin = 0;
        for (const std::uint32_t end : ends) {
          groups.emplace_back(out.begin() + begin, out.begin() + end);
          begin = end;
        }
        EXPECT_EQ(groups, c.Groups) << c.What << ", hash " << hashName << (array ? "" : ", kAll");
      }
    }
  }
}

}  // namespace
