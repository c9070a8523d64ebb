// The platform services on Windows (the product).
#include "platform/Platform.h"

#include <windows.h>

#include <atomic>

#include "platform/DosTime.h"

namespace platform {

namespace {
FileTime FromFileTime(const FILETIME& ft) {
  return static_cast<FileTime>(static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 |
                               ft.dwLowDateTime);
}

void Fill(const WIN32_FIND_DATAA& data, DirEntry& entry) {
  entry.Name = data.cFileName;
  entry.IsDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.LastWrite = FromFileTime(data.ftLastWriteTime);
  entry.SizeLow = data.nFileSizeLow;
}
}  // namespace

// ---- directory listing ----------------------------------------------------

struct DirectoryListing::Impl {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA first{};
  bool haveFirst = false;
};

DirectoryListing::~DirectoryListing() { Close(); }

bool DirectoryListing::Open(const std::string& pattern) {
  Close();
  auto* impl = new Impl;
  // The basic information level leaves out the short 8.3 names, and the
  // large fetch asks for bigger batches: both make listing quicker.
  impl->find = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &impl->first,
                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (impl->find == INVALID_HANDLE_VALUE) {
    delete impl;
    return false;
  }
  impl->haveFirst = true;
  impl_ = impl;
  return true;
}

bool DirectoryListing::Next(DirEntry& entry) {
  if (impl_ == nullptr) return false;
  if (impl_->haveFirst) {
    impl_->haveFirst = false;
    Fill(impl_->first, entry);
    return true;
  }
  WIN32_FIND_DATAA data;
  if (!FindNextFileA(impl_->find, &data)) return false;
  Fill(data, entry);
  return true;
}

void DirectoryListing::Close() {
  if (impl_ == nullptr) return;
  FindClose(impl_->find);
  delete impl_;
  impl_ = nullptr;
}

bool GetFolderIdentity(const std::string& path, FolderIdentity& identity) {
  // A folder opens only with backup semantics; no access right is needed
  // to read its identity.
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(h);
  if (!ok) return false;
  identity.Volume = info.dwVolumeSerialNumber;
  identity.Index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return true;
}

// ---- time -----------------------------------------------------------------

// FileTimeToLocalFileTime applies the offset in force now, whatever the
// moment converted; we take that offset once a second and do the rest by
// arithmetic, which also clamps moments outside the MS-DOS range.
std::int64_t LocalBiasNow() {
  static std::atomic<std::uint32_t> cachedTick{0};
  static std::atomic<std::int64_t> cachedBias{0};
  static std::atomic<bool> valid{false};
  const std::uint32_t tick = GetTickCount() / 1000;
  if (!valid.load(std::memory_order_acquire) || cachedTick.load() != tick) {
    FILETIME utc;
    GetSystemTimeAsFileTime(&utc);
    FILETIME local;
    std::int64_t bias = 0;
    if (FileTimeToLocalFileTime(&utc, &local)) bias = FromFileTime(local) - FromFileTime(utc);
    cachedBias.store(bias, std::memory_order_relaxed);
    cachedTick.store(tick);
    valid.store(true, std::memory_order_release);
  }
  return cachedBias.load(std::memory_order_relaxed);
}

// ---- names ----------------------------------------------------------------

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  const int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                               static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
  return r - CSTR_EQUAL;
}

void AppendIgnoreCaseKey(std::string_view name, std::string& key) {
  // The locale's sort key: its byte order and equality are CompareString's.
  // A name of up to 128 characters fits the buffer on the stack; longer
  // strings (folder paths) get a bigger one.
  char local[1024];
  std::string big;
  char* out = local;
  int room = static_cast<int>(sizeof local);
  for (;;) {
    const int n = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, name.data(),
                               static_cast<int>(name.size()), out, room);
    if (n > 0) {
      key.append(out, static_cast<std::size_t>(n));
      return;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || room > (1 << 26)) {
      key.append(name);  // can't happen for a valid string; keep the name apart
      return;
    }
    room *= 4;
    big.resize(static_cast<std::size_t>(room));
    out = big.data();
  }
}

std::string IgnoreCaseKey(std::string_view name) {
  std::string key;
  AppendIgnoreCaseKey(name, key);
  return key;
}

// ---- reading files --------------------------------------------------------

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const std::string& path) {
  Close();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

bool ReadOnlyFile::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

std::int64_t ReadOnlyFile::Length() const {
  LARGE_INTEGER size;
  if (!IsOpen() || !GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

bool ReadOnlyFile::Seek(std::int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return IsOpen() && SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN);
}

bool ReadOnlyFile::ReadExact(void* buffer, std::size_t count) {
  if (!IsOpen()) return false;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!ReadFile(handle_, out, want, &got, nullptr) || got == 0) return false;
    out += got;
    count -= got;
  }
  return true;
}

void ReadOnlyFile::Close() {
  if (IsOpen()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool FileExists(const std::string& path) {
  if (path.empty() || path.find_first_of("?*") != std::string::npos) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
