// Whole-file input and output on Windows. The error codes are the
// system's own, except that the codes for a malformed name show as an
// invalid file name, the end of a file as a read beyond its end, and the
// disk-full codes as a full disk.
#include "platform/FileIo.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/Platform.h"

namespace platform {

namespace {

int MapError(DWORD error) {
  switch (error) {
    case ERROR_INVALID_NAME:          // 123: characters a name can't hold
    case ERROR_BAD_PATHNAME:          // 161
    case ERROR_FILENAME_EXCED_RANGE:  // 206: too long
      return kIoInvalidFilename;
    case ERROR_HANDLE_EOF:            // 38
      return kIoReadBeyondEnd;
    case ERROR_HANDLE_DISK_FULL:      // 39
    case ERROR_DISK_FULL:             // 112
      return kIoDiskFull;
    case ERROR_ALREADY_EXISTS:        // 183, as ERROR_FILE_EXISTS
      return kIoFileExists;
    default:
      return static_cast<int>(error);
  }
}

int LastError() { return MapError(GetLastError()); }

// Whether a name of path is longer than any file system of Windows holds
// (255 characters): the system itself, given the \\?\ form of a long
// path, may answer "not found" for it.
bool HasTooLongName(const RealPath& path) {
  const std::wstring wide = FromUtf8(path.Utf8);
  std::size_t run = 0;
  for (const wchar_t c : wide) {
    run = c == L'\\' || c == L'/' ? 0 : run + 1;
    if (run > 255) return true;
  }
  return false;
}

// The size of one ReadFile or WriteFile call, within what a DWORD holds.
DWORD Chunk(std::size_t count) {
  return count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
}

}  // namespace

IoFile::~IoFile() {
  if (IsOpen()) CloseHandle(handle_);
}

int IoFile::CreateNew(const RealPath& path) {
  Close();
  if (HasTooLongName(path)) return kIoInvalidFilename;
  // Shared for deleting: a temporary file the program is writing can be
  // removed by its own Ctrl+C while it is open (RemoveTemporaryInWriting).
  HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  handle_ = h;
  written_ = false;
  return 0;
}

int IoFile::OpenReadWrite(const RealPath& path) {
  Close();
  if (HasTooLongName(path)) return kIoInvalidFilename;
  HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  if (GetFileType(h) != FILE_TYPE_DISK) {
    // A console, pipe or device would never end or never answer: only files.
    CloseHandle(h);
    return kIoAccessDenied;
  }
  handle_ = h;
  written_ = false;
  return 0;
}

bool IoFile::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

int IoFile::Length(std::int64_t& length) const {
  LARGE_INTEGER size;
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  if (!GetFileSizeEx(handle_, &size)) return LastError();
  length = size.QuadPart;
  return 0;
}

int IoFile::ReadExact(void* buffer, std::size_t count) {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    DWORD got = 0;
    if (!ReadFile(handle_, out, Chunk(count), &got, nullptr)) return LastError();
    if (got == 0) return kIoReadBeyondEnd;
    out += got;
    count -= got;
  }
  return 0;
}

int IoFile::WriteExact(const void* buffer, std::size_t count) {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  written_ = true;
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    DWORD put = 0;
    if (!WriteFile(handle_, in, Chunk(count), &put, nullptr)) return LastError();
    if (put == 0) return kIoDiskFull;
    in += put;
    count -= put;
  }
  return 0;
}

int IoFile::Close(bool flush) {
  if (!IsOpen()) return 0;
  int result = 0;
  if (written_ && flush && !FlushFileBuffers(handle_)) result = LastError();
  if (!CloseHandle(handle_) && result == 0) result = LastError();
  handle_ = INVALID_HANDLE_VALUE;
  written_ = false;
  return result;
}

int ReplaceWith(const RealPath& from, const RealPath& to) {
  // A read-only file would be refused if it were overwritten, and so is
  // this (as the system itself does; said here for every file system). A
  // folder as the target fails with access denied by itself.
  const std::wstring target = SystemPath(to);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return kIoAccessDenied;
  if (!MoveFileExW(SystemPath(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The source is there and the target's folder holds it, so "not found"
    // (which Wine gives for a name too long) can only mean the target's name.
    const int error = LastError();
    return error == kIoFileNotFound ? kIoInvalidFilename : error;
  }
  return 0;
}

int RemoveFile(const RealPath& path) {
  if (!DeleteFileW(SystemPath(path).c_str())) return LastError();
  return 0;
}

namespace {
struct TTemporaryInWriting {
  wchar_t Path[32768 + 8];
  std::atomic<bool> Set{false};
};
TTemporaryInWriting temporaries[2];
std::mutex temporaryMutex;  // a handler runs on a thread of its own
}  // namespace

void SetTemporaryInWriting(const RealPath& path, TTemporaryKind kind) {
  const std::wstring wide = path.Utf8.empty() ? std::wstring() : SystemPath(path);
  std::lock_guard<std::mutex> lock(temporaryMutex);
  TTemporaryInWriting& temporary = temporaries[kind == TTemporaryKind::kCache ? 1 : 0];
  temporary.Set = false;
  if (wide.empty() || wide.size() >= sizeof temporary.Path / sizeof temporary.Path[0]) return;
  wide.copy(temporary.Path, wide.size());
  temporary.Path[wide.size()] = L'\0';
  temporary.Set = true;
}

void RemoveTemporaryInWriting() {
  std::lock_guard<std::mutex> lock(temporaryMutex);
  // Open for writing, it goes once its last handle is closed.
  for (TTemporaryInWriting& temporary : temporaries)
    if (temporary.Set.exchange(false)) DeleteFileW(temporary.Path);
}

int ReadWholeFile(const RealPath& path, std::string& bytes, std::size_t most) {
  bytes.clear();
  if (HasTooLongName(path)) return kIoInvalidFilename;
  // Shared for deleting too: another program may put a new file in its
  // place by a rename while this one reads.
  HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  int result = 0;
  LARGE_INTEGER size;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    result = kIoAccessDenied;
  } else if (!GetFileSizeEx(h, &size)) {
    result = LastError();
  } else if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > most) {
    result = kIoReadBeyondEnd;
  } else {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t have = 0;
    while (have < bytes.size()) {
      DWORD got = 0;
      if (!ReadFile(h, bytes.data() + have, Chunk(bytes.size() - have), &got, nullptr)) {
        result = LastError();
        break;
      }
      if (got == 0) {
        result = kIoReadBeyondEnd;  // shortened while read
        break;
      }
      have += got;
    }
  }
  CloseHandle(h);
  if (result != 0) bytes.clear();
  return result;
}

int MakeFolders(const RealPath& path) {
  std::wstring wide = FromUtf8(path.Utf8);
  while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  if (wide.empty()) return kIoInvalidFilename;
  const auto isFolder = [](const std::wstring& p) {
    const DWORD a = GetFileAttributesW(SystemPath(RealPath{ToUtf8(p)}).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  if (isFolder(wide)) return 0;
  const std::size_t slash = wide.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > 2) {
    if (const int above = MakeFolders(RealPath{ToUtf8(wide.substr(0, slash))}); above != 0) return above;
  }
  if (!CreateDirectoryW(SystemPath(RealPath{ToUtf8(wide)}).c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS)
    return LastError();
  return isFolder(wide) ? 0 : kIoAccessDenied;
}

RealPath CacheFolder() {
  wchar_t local[MAX_PATH + 1] = {};
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH + 1);
  std::wstring folder;
  if (n > 0 && n <= MAX_PATH) {
    folder.assign(local, n);
  } else if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local) == S_OK) {
    folder = local;
  }
  if (folder.empty()) return {};
  if (folder.back() != L'\\') folder += L'\\';
  return {ToUtf8(folder + L"Sverkol\\")};
}

}  // namespace platform
