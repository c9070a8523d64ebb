// The kind of storage a folder lives on, and where a file lies on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/Storage.h"
#include "tests/support/TempTree.h"

using namespace platform;

namespace {

#ifndef _WIN32
// A sysfs tree as Linux lays it out: the devices under devices/…/block,
// partitions inside their disk's folder, a mapped or md device's parts as
// links in its slaves folder, and dev/block/MAJ:MIN linking to each device.
class FakeSysfs {
 public:
  explicit FakeSysfs(const TTempTree& tree) : tree_(tree) {}

  // A device folder (relative to devices/) with its queue's flag, if any.
  void Device(const std::string& path, const std::string& rotational) {
    tree_.MakeFolder("devices/" + path);
    if (!rotational.empty()) tree_.File("devices/" + path + "/queue/rotational", rotational + "\n");
  }
  void Partition(const std::string& path) { tree_.File("devices/" + path + "/partition", "1\n"); }
  void Slave(const std::string& device, const std::string& slave) {
    Link("devices/" + device + "/slaves/" + Base(slave), "devices/" + slave);
  }
  void Number(const std::string& majorMinor, const std::string& device) {
    Link("dev/block/" + majorMinor, "devices/" + device);
  }
  // The driver of the disk's device: device/driver links to bus/…/drivers/NAME.
  void Driver(const std::string& disk, const std::string& name) {
    tree_.MakeFolder("bus/virtio/drivers/" + name);
    Link("devices/" + disk + "/device/driver", "bus/virtio/drivers/" + name);
  }

 private:
  static std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }
  // A relative link, as sysfs makes them.
  void Link(const std::string& at, const std::string& to) {
    namespace fs = std::filesystem;
    const fs::path link = tree_.Path(at);
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(fs::path(tree_.Path(to)).lexically_relative(link.parent_path()), link);
  }
  const TTempTree& tree_;
};

TEST(StorageKind, FromSysfsThroughPartitionsAndTheDevicesBelow) {
  TTempTree tree;
  FakeSysfs sysfs(tree);
  sysfs.Device("pci0/block/sda", "1");
  sysfs.Device("pci0/block/sda/sda1", "");
  sysfs.Partition("pci0/block/sda/sda1");
  sysfs.Device("pci1/block/nvme0n1", "0");
  sysfs.Device("pci1/block/nvme0n1/nvme0n1p2", "");
  sysfs.Partition("pci1/block/nvme0n1/nvme0n1p2");
  sysfs.Device("virtual/block/loop0", "1");
  sysfs.Device("virtual/block/odd", "yes");
  sysfs.Device("virtual/block/bare", "");
  // Mapped and md devices say "0" of themselves, whatever lies below.
  sysfs.Device("virtual/block/dm-0", "0");
  sysfs.Slave("virtual/block/dm-0", "pci0/block/sda/sda1");
  sysfs.Device("virtual/block/dm-1", "1");
  sysfs.Slave("virtual/block/dm-1", "pci1/block/nvme0n1/nvme0n1p2");
  sysfs.Device("virtual/block/md0", "0");
  sysfs.Slave("virtual/block/md0", "pci1/block/nvme0n1/nvme0n1p2");
  sysfs.Slave("virtual/block/md0", "pci0/block/sda/sda1");
  sysfs.Device("virtual/block/dm-2", "0");
  sysfs.Slave("virtual/block/dm-2", "virtual/block/md0");
  sysfs.Device("virtual/block/dm-3", "0");
  sysfs.Slave("virtual/block/dm-3", "pci1/block/nvme0n1/nvme0n1p2");
  sysfs.Slave("virtual/block/dm-3", "virtual/block/bare");
  // A virtual machine's paravirtual disks are flagged rotating by default.
  sysfs.Device("pci2/virtio0/block/vda", "1");
  sysfs.Driver("pci2/virtio0/block/vda", "virtio_blk");
  sysfs.Device("pci2/virtio0/block/vda/vda1", "");
  sysfs.Partition("pci2/virtio0/block/vda/vda1");
  sysfs.Device("pci2/virtio1/block/vdb", "0");
  sysfs.Driver("pci2/virtio1/block/vdb", "virtio_blk");
  sysfs.Device("pci3/host0/block/sdb", "1");
  sysfs.Driver("pci3/host0/block/sdb", "sd");
  // Devices built on each other in a ring: no answer, and an end.
  sysfs.Device("virtual/block/ringA", "0");
  sysfs.Device("virtual/block/ringB", "0");
  sysfs.Slave("virtual/block/ringA", "virtual/block/ringB");
  sysfs.Slave("virtual/block/ringB", "virtual/block/ringA");
  struct TCase {
    const char* Name;
    unsigned Major, Minor;
    const char* Device;  // nullptr: no link for the number
    StorageKind Kind;
  } cases[] = {
      {"rotating disk", 8, 0, "pci0/block/sda", StorageKind::Rotating},
      {"partition of a rotating disk", 8, 1, "pci0/block/sda/sda1", StorageKind::Rotating},
      {"solid-state disk", 259, 0, "pci1/block/nvme0n1", StorageKind::SolidState},
      {"partition of a solid-state disk", 259, 2, "pci1/block/nvme0n1/nvme0n1p2", StorageKind::SolidState},
      {"loop device by its own flag", 7, 0, "virtual/block/loop0", StorageKind::Rotating},
      {"mapped onto a rotating partition", 253, 0, "virtual/block/dm-0", StorageKind::Rotating},
      {"mapped onto a solid-state partition", 253, 1, "virtual/block/dm-1", StorageKind::SolidState},
      {"md over solid state and rotating", 9, 0, "virtual/block/md0", StorageKind::Rotating},
      {"mapped onto md onto rotating", 253, 2, "virtual/block/dm-2", StorageKind::Rotating},
      {"mapped onto solid state and unknown", 253, 3, "virtual/block/dm-3", StorageKind::Unknown},
      {"flag that is no 0 or 1", 7, 8, "virtual/block/odd", StorageKind::Unknown},
      {"no flag", 7, 9, "virtual/block/bare", StorageKind::Unknown},
      {"ring of devices", 253, 9, "virtual/block/ringA", StorageKind::Unknown},
      {"paravirtual disk flagged rotating", 252, 0, "pci2/virtio0/block/vda", StorageKind::Unknown},
      {"partition of a paravirtual disk", 252, 1, "pci2/virtio0/block/vda/vda1", StorageKind::Unknown},
      {"paravirtual disk the host says is solid state", 252, 16, "pci2/virtio1/block/vdb", StorageKind::SolidState},
      {"disk of another driver flagged rotating", 8, 16, "pci3/host0/block/sdb", StorageKind::Rotating},
      {"no such device number", 1, 1, nullptr, StorageKind::Unknown},
  };
  for (const TCase& c : cases) {
    if (c.Device != nullptr) sysfs.Number(std::to_string(c.Major) + ":" + std::to_string(c.Minor), c.Device);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(StorageKindFromSysfs(tree.RootName(), c.Major, c.Minor), c.Kind);
  }
  EXPECT_EQ(StorageKindFromSysfs(tree.Path("missing"), 8, 0), StorageKind::Unknown);
}
#endif

TEST(StorageKind, UnknownForWhatIsNoFolder) {
  TTempTree tree;
  EXPECT_EQ(StorageKindOf(RealPath{}), StorageKind::Unknown);
  EXPECT_EQ(StorageKindOf(Real(tree.Path("missing/folder"))), StorageKind::Unknown);
}

TEST(FirstPhysicalLocation, TwoFilesLieApartAndNothingHasAPlace) {
  TTempTree tree;
  const std::string first = tree.File("first", std::string(65536, 'a'));
  const std::string second = tree.File("second", std::string(65536, 'b'));
  const std::string empty = tree.File("empty", "");
  EXPECT_EQ(FirstPhysicalLocation(Real(empty)), 0u);
  EXPECT_EQ(FirstPhysicalLocation(Real(tree.Path("missing"))), 0u);
#ifndef _WIN32
  // Written through, so that the file system has given them their places.
  for (const std::string& path : {first, second}) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::close(fd);
  }
#endif
  const std::uint64_t a = FirstPhysicalLocation(Real(first)), b = FirstPhysicalLocation(Real(second));
  if (a == 0 && b == 0) GTEST_SKIP() << "the file system doesn't tell where files lie";
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
}

}  // namespace
