// Hard links on Windows.
#include "platform/HardLink.h"

#include <windows.h>

namespace platform {

namespace {
constexpr DWORD kRecallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
constexpr DWORD kRecallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
constexpr DWORD kSupportsHardLinks = 0x00400000;   // FILE_SUPPORTS_HARD_LINKS

// The entry itself, opened for no access: a reparse point is not followed
// (nor a cloud file fetched), a folder opens too.
HANDLE OpenEntry(const RealPath& path) {
  // An empty path or a wildcard ends as a failed open does, so callers test for one value only.
  if (path.Utf8.empty() || path.Utf8.find_first_of("?*") != std::string::npos) return INVALID_HANDLE_VALUE;
  // With no access asked and all sharing granted, the open seldom collides with other programs'
  // handles. Without FILE_FLAG_BACKUP_SEMANTICS a folder would not open.
  return CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}
}  // namespace

// All values come from one open handle, so they describe the same entry; on false, state is left
// as it was.
bool GetEntryState(const RealPath& path, EntryState& state) {
  const HANDLE h = OpenEntry(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  state.Identity.Volume = info.dwVolumeSerialNumber;
  // Widened before the shift, since a 32-bit value can't be shifted by 32: high 1 and low 2 give
  // 0x100000002.
  state.Identity.Index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  state.Size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  state.LastWrite = static_cast<FileTime>(static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                          info.ftLastWriteTime.dwLowDateTime);
  state.Names = info.nNumberOfLinks;
  const DWORD a = info.dwFileAttributes;
  state.ReadOnly = (a & FILE_ATTRIBUTE_READONLY) != 0;
  state.Link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  state.Placeholder = (a & (kRecallOnDataAccess | kRecallOnOpen | FILE_ATTRIBUTE_OFFLINE)) != 0;
  state.Folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// False means either that the volume lacks the flag or that it couldn't be asked, as when path
// doesn't exist.
bool VolumeSaysHardLinks(const RealPath& path) {
  const HANDLE h = OpenEntry(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0;
  const bool ok = GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0;
  CloseHandle(h);
  return ok && (flags & kSupportsHardLinks) != 0;
}

// CreateHardLinkW takes the new name first, the reverse of the order here.
LinkResult MakeHardLink(const RealPath& existing, const RealPath& link) {
  if (CreateHardLinkW(SystemPath(link).c_str(), SystemPath(existing).c_str(), nullptr)) return LinkResult::Made;
  switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return LinkResult::NameTaken;
    case ERROR_INVALID_FUNCTION:  // FAT and other volumes without links
    case ERROR_NOT_SUPPORTED:
      return LinkResult::NotSupported;
    default:
      return LinkResult::Failed;
  }
}

NamesFree::~NamesFree() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool NamesFree::Open(const RealPath& path) {
  // The handle is reset before the empty-path return, or the destructor would close it a second
  // time.
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (path.Utf8.empty()) return false;
  // Asking for DELETE fails while another handle to the file is open without FILE_SHARE_DELETE,
  // and that is the test made here. On success the handle stays open until the next Open or the
  // destructor, and new opens that don't share deletion fail meanwhile. A folder is refused, for
  // want of backup semantics.
  handle_ = CreateFileW(SystemPath(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

bool RenameOver(const RealPath& from, const RealPath& to) {
  // No MOVEFILE_COPY_ALLOWED: across volumes the move fails rather than copy.
  return MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace platform
