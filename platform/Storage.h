// What kind of storage a folder lives on, and where a file lies on it: the
// content phase shapes its reads by them (one reader in disk order on a
// rotating disk, several on solid-state storage).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace platform {

enum class StorageKind {
  Unknown,     // the system doesn't tell (a network share, a virtual file system …)
  SolidState,  // no seek penalty
  Rotating,    // a rotating disk: a seek costs milliseconds
};

// The kind of the device that holds the folder at path (Linux: the whole
// disk's rotational flag, through partitions and the devices a mapped, md
// or loop device is built on; Windows: the volume's seek penalty).
StorageKind StorageKindOf(const RealPath& path);

// Where the file's first byte lies on its device, in the file system's own
// unit (bytes on Linux, clusters on Windows): files on one device read in
// ascending order of it read with the fewest seeks. 0 where it can't be
// had (an empty or resident file, a file system that doesn't tell).
std::uint64_t FirstPhysicalLocation(const RealPath& path);

#ifndef _WIN32
// The sysfs reading behind StorageKindOf, over a sysfs tree at root (on the
// system "/sys"): the block device major:minor (a folder's st_dev) under
// root/dev/block, a partition taken as its disk, a device built on others
// (their links in its slaves folder) rotating where any of them is, solid
// state where all are, otherwise by its queue/rotational ("1" or "0").
StorageKind StorageKindFromSysfs(const std::string& root, unsigned major, unsigned minor);
#endif

}  // namespace platform
