#include "engine/ReadPlan.h"

#include <algorithm>
#include <thread>

#include "engine/Shared.h"

TReadStats LastReadStats;
TLocationOf LocationSeam = nullptr;

namespace {
TReadDevice readDevice = TReadDevice::kAuto;
}  // namespace

TReadPlan ChooseReadPlan(const std::vector<platform::StorageKind>& kinds, unsigned hardwareThreads) {
  using platform::StorageKind;
  const std::size_t threads = std::max(1u, hardwareThreads);
  if (std::find(kinds.begin(), kinds.end(), StorageKind::Rotating) != kinds.end())
    return {1, true};
  // Each helper on a thread of its own, beside the scan's.
  return {std::min(threads + 1, kMostReaders), false};
}

void SetReadDevice(TReadDevice device) { readDevice = device; }

TReadPlan PlanForScan() {
  std::vector<platform::StorageKind> kinds;
  if (readDevice == TReadDevice::kRotating) {
    kinds.push_back(platform::StorageKind::Rotating);
  } else if (readDevice == TReadDevice::kSolidState) {
    kinds.push_back(platform::StorageKind::SolidState);
  } else {
    for (std::size_t f = 1; f < FolderTable.size(); ++f) {
      if (FolderTable[f].ParentIndex == 0)
        kinds.push_back(platform::StorageKindOf(RealFolderPath(static_cast<std::int32_t>(f))));
    }
  }
  return ChooseReadPlan(kinds, std::thread::hardware_concurrency());
}

std::uint64_t LocationOf(const platform::RealPath& path) {
  return LocationSeam != nullptr ? LocationSeam(path) : platform::FirstPhysicalLocation(path);
}
