// Sorting on several threads for big arrays: each thread sorts one part,
// then the parts are merged pairwise, the merges of one round side by side.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

template <typename T, typename Less>
void ParallelSort(std::vector<T>& items, Less less) {
  constexpr std::size_t kPerPart = 65536;
  const std::size_t n = items.size();
  std::size_t parts = 1;
  const std::size_t most = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
  while (parts * 2 <= most && n / (parts * 2) >= kPerPart) parts *= 2;
  if (parts == 1) {
    std::sort(items.begin(), items.end(), less);
    return;
  }
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t k = 0; k <= parts; ++k) bounds[k] = n * k / parts;
  const auto at = [&](std::size_t k) { return items.begin() + static_cast<std::ptrdiff_t>(bounds[k]); };
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < parts; ++k) {
    threads.emplace_back([&, k] { std::sort(at(k), at(k + 1), less); });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t width = 1; width < parts; width *= 2) {
    threads.clear();
    for (std::size_t k = 0; k + width < parts; k += 2 * width) {
      threads.emplace_back([&, k, width] {
        std::inplace_merge(at(k), at(k + width), at(std::min(parts, k + 2 * width)), less);
      });
    }
    for (std::thread& t : threads) t.join();
  }
}
