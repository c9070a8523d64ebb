// What reading the files costs by itself, outside the engine: a yardstick
// for the content phase.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Walks the folders (as the scan does), then reads the first block of every
// file whose size another file shares, as the content phase must at least
// do: through the platform's file class, through bare system calls, and
// through bare system calls on several threads. Prints the medians.
int RunIoMode(const std::vector<std::string>& folders, int repeat);

}  // namespace bench
