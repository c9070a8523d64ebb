// Work split in parts of an index range, on a few threads at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Calls work(from, to) for parts of [0, n): on a few threads at once where n
// is worth them, else (or where no thread can be had) on this one.
template <class Work>
void InParts(std::size_t n, const Work& work) {
  constexpr std::size_t kPerPart = 2048;
  const std::size_t parts =
      std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, n / kPerPart + 1});
  const auto bound = [&](std::size_t p) { return n * p / parts; };
  std::vector<std::thread> helpers;
  std::size_t done = parts;  // the parts from here on are left to this thread
  for (std::size_t p = 1; p < parts; ++p) {
    try {
      helpers.emplace_back(work, bound(p), bound(p + 1));
    } catch (const std::system_error&) {
      done = p;
      break;
    }
  }
  work(bound(0), bound(1));
  for (std::size_t p = done; p < parts; ++p) work(bound(p), bound(p + 1));
  for (std::thread& helper : helpers) helper.join();
}
