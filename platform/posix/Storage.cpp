// Storage kinds from sysfs and physical locations from FIEMAP (Linux).
#include "platform/Storage.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#endif

namespace platform {

namespace {
namespace fs = std::filesystem;

// Deep enough for a stack of mapped devices; a loop of links ends there.
constexpr int kMostLevels = 8;

// The disks of a virtual machine's paravirtual drivers (virtio's, Xen's)
// are flagged rotating whatever the host's storage is: the host has no way
// to tell the guest, and rotating is the kernel's default. Their "1" tells
// nothing (a "0" the host did set).
bool FlagSaysNothing(const fs::path& device) {
  std::error_code error;
  const fs::path driver = fs::canonical(device / "device" / "driver", error);
  if (error) return false;
  const std::string name = driver.filename().string();
  return name == "virtio_blk" || name == "vbd";
}

StorageKind KindOfBlockDevice(const fs::path& device, int level) {
  std::error_code error;
  if (level > kMostLevels || !fs::is_directory(device, error)) return StorageKind::Unknown;
  // A partition: its disk is the folder above it.
  if (fs::exists(device / "partition", error))
    return KindOfBlockDevice(device.parent_path(), level + 1);
  // Built on other devices (device mapper, md): by what it is built on.
  bool any = false, allSolid = true;
  for (fs::directory_iterator it(device / "slaves", error), end; !error && it != end;
       it.increment(error)) {
    const fs::path under = fs::canonical(it->path(), error);
    const StorageKind kind = error ? StorageKind::Unknown : KindOfBlockDevice(under, level + 1);
    error.clear();
    if (kind == StorageKind::Rotating) return kind;
    any = true;
    allSolid = allSolid && kind == StorageKind::SolidState;
  }
  if (any) return allSolid ? StorageKind::SolidState : StorageKind::Unknown;
  std::ifstream flag(device / "queue" / "rotational");
  std::string value;
  if (!(flag >> value)) return StorageKind::Unknown;
  if (value == "1" && FlagSaysNothing(device)) return StorageKind::Unknown;
  return value == "1" ? StorageKind::Rotating : value == "0" ? StorageKind::SolidState
                                                             : StorageKind::Unknown;
}
}  // namespace

StorageKind StorageKindFromSysfs(const std::string& root, unsigned major, unsigned minor) {
  std::error_code error;
  const fs::path link =
      fs::path(root) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
  const fs::path device = fs::canonical(link, error);
  if (error) return StorageKind::Unknown;
  return KindOfBlockDevice(device, 0);
}

StorageKind StorageKindOf(const RealPath& path) {
  struct stat st;
  if (path.Utf8.empty() || stat(path.Utf8.c_str(), &st) != 0) return StorageKind::Unknown;
  // Major 0: no block device (tmpfs, overlay, btrfs's own numbers).
  if (major(st.st_dev) == 0) return StorageKind::Unknown;
  return StorageKindFromSysfs("/sys", major(st.st_dev), minor(st.st_dev));
}

std::uint64_t FirstPhysicalLocation(const RealPath& path) {
#ifdef FS_IOC_FIEMAP
  if (path.Utf8.empty()) return 0;
  const int fd = ::open(path.Utf8.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 0;
  // The header and room for one extent.
  alignas(fiemap) unsigned char buffer[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
  auto* map = reinterpret_cast<fiemap*>(buffer);
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 1;
  std::uint64_t location = 0;
  if (ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents >= 1 &&
      (map->fm_extents[0].fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DATA_INLINE)) == 0)
    location = map->fm_extents[0].fe_physical;
  ::close(fd);
  return location;
#else
  (void)path;
  return 0;
#endif
}

}  // namespace platform
