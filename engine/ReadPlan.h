// How the content phase reads the candidate files: how many splits run at
// once, and in which order their buckets are begun, by the kind of storage
// the scanned folders live on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Storage.h"

struct TReadPlan {
  std::size_t Readers = 1;  // content splits under way at once, at most
  bool DiskOrder = false;   // buckets begun in the order their first files lie on the disk
  bool operator==(const TReadPlan&) const = default;
};

// Readers where no rotating disk is known (solid state, or storage of a
// kind not known): the scan's thread and helpers, as many for either.
// Under Windows a file's open is most of what it costs (and Wine's server
// takes every open in turn): more opens under way keep it busy. Measured
// under Wine on 15 cores, the content scan took least at 12 to 16 readers,
// a tenth more at 9, a sixth more at 4 (bench/README.md). On Linux eight
// helpers keep the reads going.
#ifdef _WIN32
inline constexpr std::size_t kMostReaders = 12;
#else
inline constexpr std::size_t kMostReaders = 9;
#endif
// The plan for a scan whose folders lie on storage of the given kinds, one
// per folder, on a machine of hardwareThreads (0: not known). One rotating
// disk among them makes it one reader in disk order: a second reader, or
// buckets in table order, would send its heads to and fro. Otherwise
// enough readers to keep a solid-state disk's queue full, and as many where
// the kind is not known.
TReadPlan ChooseReadPlan(const std::vector<platform::StorageKind>& kinds, unsigned hardwareThreads);

// The device the content phase plans for: the scanned folders' own (the
// default), or one forced for measurements and tests. Set between scans.
enum class TReadDevice { kAuto, kRotating, kSolidState };
void SetReadDevice(TReadDevice device);

// The plan for the scan whose roots FolderTable holds, by SetReadDevice's
// device or the roots' kinds, and this machine's hardware threads.
TReadPlan PlanForScan();

// Where a file lies on its device: platform::FirstPhysicalLocation, or
// LocationSeam where a test sets one (nullptr, the default: the platform's).
using TLocationOf = std::uint64_t (*)(const platform::RealPath& path);
extern TLocationOf LocationSeam;
std::uint64_t LocationOf(const platform::RealPath& path);

// What the last content phase did, for tests and measurements.
struct TReadStats {
  TReadPlan Plan;
  std::size_t MostAtOnce = 0;  // splits under way at once, at most
  // In disk order: the place of each split's first file, in the order the
  // splits were begun.
  std::vector<std::uint64_t> BegunAt;
  // What the splits did, all together: files opened, bytes read, files
  // whose class the content cache knew and that were not read.
  std::uint64_t Opens = 0, BytesRead = 0, Known = 0;
};
extern TReadStats LastReadStats;
