// Storage kinds from the volume's seek penalty and physical locations from
// the file's retrieval pointers (Windows).
#include "platform/Storage.h"

#include <windows.h>
#include <winioctl.h>

namespace platform {

namespace {
// The device path of the volume that holds path: \\?\Volume{…} where the
// system names it, otherwise \\.\C: for a drive letter; "" for neither.
std::string VolumeDevice(const std::string& path) {
  char mount[MAX_PATH + 1];
  if (path.empty() || !GetVolumePathNameA(path.c_str(), mount, MAX_PATH)) return {};
  char volume[MAX_PATH + 1];
  std::string device;
  if (GetVolumeNameForVolumeMountPointA(mount, volume, MAX_PATH)) {
    device = volume;
  } else if (mount[0] != '\0' && mount[1] == ':') {
    device = std::string("\\\\.\\") + mount[0] + ':';
  }
  // The volume itself, not its root folder: no final backslash.
  if (!device.empty() && device.back() == '\\') device.pop_back();
  return device;
}
}  // namespace

StorageKind StorageKindOf(const std::string& path) {
  const std::string device = VolumeDevice(path);
  if (device.empty()) return StorageKind::Unknown;
  // No access rights: the query needs none, and needs no administrator.
  const HANDLE volume = CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return StorageKind::Unknown;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
  DWORD got = 0;
  const bool ok = DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                  &penalty, sizeof penalty, &got, nullptr) &&
                  got >= sizeof penalty;
  CloseHandle(volume);
  if (!ok) return StorageKind::Unknown;
  return penalty.IncursSeekPenalty ? StorageKind::Rotating : StorageKind::SolidState;
}

std::uint64_t FirstPhysicalLocation(const std::string& path) {
  if (path.empty()) return 0;
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  STARTING_VCN_INPUT_BUFFER from{};
  from.StartingVcn.QuadPart = 0;
  RETRIEVAL_POINTERS_BUFFER extents{};  // room for the first extent
  DWORD got = 0;
  // More extents than room for one: the first is there all the same.
  const bool ok = (DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &from, sizeof from,
                                   &extents, sizeof extents, &got, nullptr) ||
                   GetLastError() == ERROR_MORE_DATA) &&
                  extents.ExtentCount >= 1;
  CloseHandle(file);
  // An LCN of -1: the extent holds no clusters (sparse, compressed).
  if (!ok || extents.Extents[0].Lcn.QuadPart < 0) return 0;
  return static_cast<std::uint64_t>(extents.Extents[0].Lcn.QuadPart);
}

}  // namespace platform
