// Whole-file input and output on Linux and other POSIX systems: the
// system's error numbers are mapped onto the codes of the Windows build, so
// that both show the same texts for the same failures.
#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace platform {

int IoCodeOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return kIoFileNotFound;
    case ENOTDIR:
    case EINVAL:
    case ENAMETOOLONG:
      return kIoInvalidFilename;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // Windows refuses a folder as access denied
      return kIoAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kIoDiskFull;
    // Numbers that are also codes with texts of their own (EIO is 5,
    // ENETDOWN 100, ENETUNREACH 101) take the Windows codes of the same
    // failures.
    case EIO:
      return 1117;  // ERROR_IO_DEVICE
    case ENETDOWN:
    case ENETUNREACH:
      return 59;  // ERROR_UNEXP_NET_ERR
    default:
      return error;
  }
}

namespace {

// The folder part of path, "." when it has none.
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT says nothing of which part is missing; Windows tells a missing
// folder (3) from a missing file (2), and so do we.
int MapOpenErrno(int error, const std::string& path) {
  if (error == ENOENT && !IsFolder(FolderPart(path))) return kIoInvalidFilename;
  return IoCodeOfErrno(error);
}

}  // namespace

IoFile::~IoFile() {
  if (fd_ >= 0) ::close(fd_);
}

int IoFile::CreateNew(const RealPath& real) {
  const std::string& path = real.Utf8;
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno == EEXIST ? kIoFileExists : MapOpenErrno(errno, path);
  fd_ = fd;
  written_ = false;
  return 0;
}

int IoFile::OpenReadWrite(const RealPath& real) {
  const std::string& path = real.Utf8;
  Close();
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return MapOpenErrno(errno, path);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A pipe or a device would never end or never answer: only files.
    ::close(fd);
    return kIoAccessDenied;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  written_ = false;
  return 0;
}

bool IoFile::IsOpen() const { return fd_ >= 0; }

int IoFile::Length(std::int64_t& length) const {
  struct stat st;
  if (fd_ < 0) return EBADF;
  if (fstat(fd_, &st) != 0) return IoCodeOfErrno(errno);
  length = static_cast<std::int64_t>(st.st_size);
  return 0;
}

int IoFile::ReadExact(void* buffer, std::size_t count) {
  if (fd_ < 0) return EBADF;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t got = ::read(fd_, out, count);
    if (got < 0) {
      if (errno == EINTR) continue;
      return IoCodeOfErrno(errno);
    }
    if (got == 0) return kIoReadBeyondEnd;
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return 0;
}

int IoFile::WriteExact(const void* buffer, std::size_t count) {
  if (fd_ < 0) return EBADF;
  written_ = true;
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const ssize_t put = ::write(fd_, in, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      return IoCodeOfErrno(errno);
    }
    if (put == 0) return kIoDiskFull;
    in += put;
    count -= static_cast<std::size_t>(put);
  }
  return 0;
}

int IoFile::Close(bool flush) {
  if (fd_ < 0) return 0;
  int result = 0;
  if (written_ && flush && fsync(fd_) != 0) result = IoCodeOfErrno(errno);
  if (::close(fd_) != 0 && result == 0 && errno != EINTR) result = IoCodeOfErrno(errno);
  fd_ = -1;
  written_ = false;
  return result;
}

int ReplaceWith(const RealPath& fromPath, const RealPath& toPath) {
  const std::string &from = fromPath.Utf8, &to = toPath.Utf8;
  struct stat target;
  if (stat(to.c_str(), &target) == 0) {
    // rename() would replace a read-only file or a folder's entry without
    // asking; overwriting would be refused, and so is this.
    if (S_ISDIR(target.st_mode) || access(to.c_str(), W_OK) != 0) return kIoAccessDenied;
    // The new file keeps the permissions of the one it replaces.
    chmod(from.c_str(), target.st_mode & 07777);
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) return MapOpenErrno(errno, to);
  return 0;
}

int RemoveFile(const RealPath& real) {
  const std::string& path = real.Utf8;
  if (unlink(path.c_str()) != 0) return MapOpenErrno(errno, path);
  return 0;
}

namespace {
// Written outside a signal handler only (each kind by one thread at a
// time), read inside one: the path's bytes are put in before the flag says
// they are there.
struct TTemporaryInWriting {
  char Path[8192];
  std::atomic<bool> Set{false};
};
TTemporaryInWriting temporaries[2];
}  // namespace

void SetTemporaryInWriting(const RealPath& path, TTemporaryKind kind) {
  TTemporaryInWriting& temporary = temporaries[kind == TTemporaryKind::kCache ? 1 : 0];
  temporary.Set = false;
  if (path.Utf8.empty() || path.Utf8.size() >= sizeof temporary.Path) return;
  std::memcpy(temporary.Path, path.Utf8.c_str(), path.Utf8.size() + 1);
  temporary.Set = true;
}

void RemoveTemporaryInWriting() {
  for (TTemporaryInWriting& temporary : temporaries)
    if (temporary.Set.exchange(false)) ::unlink(temporary.Path);
}

int ReadWholeFile(const RealPath& real, std::string& bytes, std::size_t most) {
  bytes.clear();
  const std::string& path = real.Utf8;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return MapOpenErrno(errno, path);
  int result = 0;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    result = IoCodeOfErrno(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result = kIoAccessDenied;
  } else if (static_cast<std::uint64_t>(st.st_size) > most) {
    result = kIoReadBeyondEnd;
  } else {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result = IoCodeOfErrno(errno);
        break;
      }
      if (got == 0) {
        result = kIoReadBeyondEnd;  // shortened while read
        break;
      }
      have += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  if (result != 0) bytes.clear();
  return result;
}

int MakeFolders(const RealPath& real) {
  std::string path = real.Utf8;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return kIoInvalidFilename;
  if (IsFolder(path)) return 0;
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (const int above = MakeFolders(RealPath{path.substr(0, slash)}); above != 0) return above;
  }
  // Only the user reads a cache of what the user's files hold.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return IoCodeOfErrno(errno);
  return IsFolder(path) ? 0 : kIoAccessDenied;
}

RealPath CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return {std::string(cache) + "/sverkol/"};
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return {std::string(home) + "/.cache/sverkol/"};
  return {};
}

}  // namespace platform
