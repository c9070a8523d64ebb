// Storage kinds from the volume's seek penalty and physical locations from
// the file's retrieval pointers (Windows).
#include "platform/Storage.h"

#include <windows.h>
#include <winioctl.h>

#include <cwchar>
#include <string>
#include <string_view>

namespace platform {

namespace {
// The device path of the volume that holds path: \\?\Volume{…} where the
// system names it, otherwise \\.\C: for a drive letter; "" for neither.
// Asked of the system's path, at any depth.
std::wstring VolumeDevice(const RealPath& path) {
  if (path.Utf8.empty()) return {};
  const std::wstring from = SystemPath(path);
  // A mount point's path is no longer than the path it holds.
  std::wstring mount(from.size() + 2, L'\0');
  if (!GetVolumePathNameW(from.c_str(), mount.data(), static_cast<DWORD>(mount.size()))) return {};
  mount.resize(wcslen(mount.c_str()));
  wchar_t volume[MAX_PATH + 1];
  std::wstring device;
  if (GetVolumeNameForVolumeMountPointW(mount.c_str(), volume, MAX_PATH)) {
    device = volume;
  } else {
    // The drive letter, of the path as given or of its \\?\ form.
    const std::wstring_view m = std::wstring_view(mount).starts_with(L"\\\\?\\") ? std::wstring_view(mount).substr(4)
                                                                               : std::wstring_view(mount);
    if (m.size() >= 2 && m[1] == L':') device = std::wstring(L"\\\\.\\") + m[0] + L':';
  }
  // The volume itself, not its root folder: no final backslash.
  if (!device.empty() && device.back() == L'\\') device.pop_back();
  return device;
}
}  // namespace

StorageKind StorageKindOf(const RealPath& path) {
  const std::wstring device = VolumeDevice(path);
  if (device.empty()) return StorageKind::Unknown;
  // No access rights: the query needs none, and needs no administrator.
  const HANDLE volume = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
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

std::uint64_t FirstPhysicalLocation(const RealPath& path) {
  if (path.Utf8.empty()) return 0;
  const HANDLE file = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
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
