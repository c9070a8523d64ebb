// The platform services on Linux and other POSIX systems (native build).
#include "platform/Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>

#include "platform/DosTime.h"
#include "platform/posix/Stat.h"

namespace platform {

bool (*PlaceholderSeam)(std::string_view name) = nullptr;

// ---- directory listing ----------------------------------------------------

struct DirectoryListing::Impl {
  DIR* dir = nullptr;
  bool whole = true;
};

DirectoryListing::~DirectoryListing() { Close(); }

bool DirectoryListing::Open(const RealPath& folder) {
  Close();
  if (folder.Utf8.empty()) return false;
  DIR* dir = opendir(folder.Utf8.c_str());
  if (dir == nullptr) return false;
  impl_ = new Impl{dir};
  return true;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.Volume = static_cast<std::uint64_t>(st.st_dev);
  identity.Index = static_cast<std::uint64_t>(st.st_ino);
  return identity;
}

FileTime FromTimespec(const timespec& ts) {
  constexpr std::int64_t kUnixEpochIn1601 = 11644473600LL;
  return (static_cast<std::int64_t>(ts.tv_sec) + kUnixEpochIn1601) * kTicksPerSecond +
         ts.tv_nsec / 100;
}

namespace {
// The kinds a listing gives that are neither a folder nor a regular file
// (a pipe, a socket, a device): never looked at further, let alone opened.
bool NeitherFileNorFolder(unsigned char type) {
  return type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
}

// Nanoseconds since 1970, as the file system keeps them.
std::int64_t Nanoseconds(const timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.LastWrite = Nanoseconds(st.st_mtim);
  stamp.Change = Nanoseconds(st.st_ctim);
  return stamp;
}
}  // namespace

FileTime CurrentTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return FromTimespec(now);
}

std::int64_t StampTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool DirectoryListing::Next(DirEntry& entry) {
  if (impl_ == nullptr) return false;
  const int fd = dirfd(impl_->dir);
  for (;;) {
    errno = 0;
    const dirent* d = readdir(impl_->dir);
    if (d == nullptr) {
      // The end, or a failure part-way: the entries after it are not given.
      if (errno != 0) impl_->whole = false;
      return false;
    }
    // Only folders and regular files are entries of a scan: where the
    // listing tells the kind, a pipe (whose waiting writer an open would
    // release into a closed pipe), a socket or a device goes here.
    if (NeitherFileNorFolder(d->d_type)) continue;
    struct stat st;
    // A link counts as what it points at, as a linked folder does on
    // Windows: a link to a device or a pipe is none of ours either.
    if (fstatat(fd, d->d_name, &st, 0) != 0) {
      if (errno == EACCES) {
        struct stat self;
        if (fstatat(fd, ".", &self, 0) != 0 && errno == EACCES) {
          // A folder that can be read but not entered: none of its
          // entries can be looked at.
          impl_->whole = false;
          return false;
        }
        // A link into a folder that can't be entered: an entry of no use,
        // for the caller to name.
        entry.Name = d->d_name;
        entry.Exact = false;
        entry.RealName.clear();
        entry.IsDirectory = false;
        return true;
      }
      continue;  // a dangling or looping link, or gone since it was listed
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    entry.Name = d->d_name;
    // No short names here: a name too long to hold keeps its own beside
    // the tables, and Name is its start with a "?", for messages.
    entry.Exact = entry.Name.size() <= kMaxNameLength;
    entry.RealName.clear();
    if (!entry.Exact) {
      entry.RealName = entry.Name;
      entry.Name.resize(kMaxNameLength - 1);
      entry.Name += '?';
    }
    entry.IsDirectory = S_ISDIR(st.st_mode);
    entry.LastWrite = FromTimespec(st.st_mtim);
    entry.Stamp = StampOf(st);
    entry.SizeLow = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size));
    entry.SizeHigh = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) >> 32);
    entry.Identity = IdentityOf(st);
    entry.NameCount = static_cast<std::uint32_t>(st.st_nlink);
    // The listing tells a link where the file system gives the kind; only
    // where it gives none is the entry asked again, not followed.
    struct stat own;
    entry.IsLink = d->d_type == DT_LNK ||
                   (d->d_type == DT_UNKNOWN && fstatat(fd, d->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(own.st_mode));
    entry.IsPlaceholder = PlaceholderSeam != nullptr && !entry.IsDirectory && PlaceholderSeam(entry.Name);
    return true;
  }
}

bool DirectoryListing::Whole() const { return impl_ == nullptr || impl_->whole; }

bool DirectoryListing::AtVolumeRoot() const {
  struct stat self, parent;
  if (impl_ == nullptr || fstat(dirfd(impl_->dir), &self) != 0 ||
      fstatat(dirfd(impl_->dir), "..", &parent, 0) != 0)
    return false;
  // A mount point's parent lies on another device; "/" is its own parent.
  return parent.st_dev != self.st_dev || parent.st_ino == self.st_ino;
}

void DirectoryListing::Close() {
  if (impl_ == nullptr) return;
  closedir(impl_->dir);
  delete impl_;
  impl_ = nullptr;
}

bool DirectoryListing::Identity(FileIdentity& identity) const {
  struct stat st;
  if (impl_ == nullptr || fstat(dirfd(impl_->dir), &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

bool GetFileFacts(const RealPath& path, FileFacts& facts, bool) {
  // A link counts as what it points at, as in the listing; only a regular
  // file is a file here. No journal here.
  struct stat st;
  if (path.Utf8.empty() || stat(path.Utf8.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  facts.Identity = IdentityOf(st);
  facts.Size = static_cast<std::uint64_t>(st.st_size);
  facts.LastWrite = FromTimespec(st.st_mtim);
  facts.Stamp = StampOf(st);
  facts.Usn = 0;
  return true;
}

bool GetFolderFacts(const RealPath& path, FileIdentity& identity, RealPath& finalPath) {
  struct stat st;
  if (path.Utf8.empty() || stat(path.Utf8.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  char* resolved = realpath(path.Utf8.c_str(), nullptr);
  if (resolved == nullptr) return false;
  finalPath.Utf8 = resolved;
  std::free(resolved);
  if (finalPath.Utf8.empty() || finalPath.Utf8.back() != '/') finalPath.Utf8 += '/';
  identity = IdentityOf(st);
  return true;
}

std::vector<RealPath> SystemFolders() { return {{"/proc/"}, {"/sys/"}, {"/dev/"}, {"/run/"}}; }

bool GetVolumeFacts(const RealPath& path, VolumeFacts& facts) {
  facts = VolumeFacts{};
#ifdef __linux__
  struct statfs fs;
  if (path.Utf8.empty() || statfs(path.Utf8.c_str(), &fs) != 0) return false;
  // The file systems whose inode numbers are the file's for its life and
  // are kept on the disk; a FAT's are made of where its entry lies, and a
  // network's or a user-space file system's may be made up at each mount.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT2_SUPER_MAGIC:  // ext2, ext3, ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case 0x2FC12FC1UL:  // ZFS
    case F2FS_SUPER_MAGIC:
    case 0x3153464AUL:  // JFS
    case REISERFS_SUPER_MAGIC:
    case 0xCA451A4EUL:  // bcachefs
      facts.LastingIds = true;
      break;
    default:
      facts.LastingIds = false;
  }
  return true;
#else
  return false;  // what keeps its inode numbers is not known here
#endif
}

std::string AnsiToUtf8(std::string_view ansi) { return std::string(ansi); }

std::string PathKey(std::string_view path) { return std::string(path); }
std::string RealPathKey(std::string_view path) { return std::string(path); }

std::string StorableFolderPath(const RealPath& path) {
  struct stat st;
  if (path.Utf8.empty() || stat(path.Utf8.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  const std::size_t length = path.Utf8.size() - (path.Utf8.back() == kPathSeparator ? 1 : 0);
  return length <= kMaxNameLength ? path.Utf8 : std::string();
}

RealPath LongPath(const RealPath& path) { return path; }

// ---- time -----------------------------------------------------------------

std::int64_t LocalBiasNow() {
  static std::atomic<std::int64_t> cachedSecond{-1};
  static std::atomic<std::int64_t> cachedBias{0};
  const std::time_t now = std::time(nullptr);
  if (cachedSecond.load(std::memory_order_acquire) != now) {
    std::tm local{};
    localtime_r(&now, &local);
    cachedBias.store(static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond,
                     std::memory_order_relaxed);
    cachedSecond.store(now, std::memory_order_release);
  }
  return cachedBias.load(std::memory_order_relaxed);
}

// ---- names ----------------------------------------------------------------

namespace {

// Lower-cases one code point the locale-independent way: towlower of the
// C.UTF-8 locale where the system has it, ASCII otherwise.
std::uint32_t Fold(std::uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0) || c >= 0xD800) return c;
  return static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

// Appends the folded code points of a UTF-8 name as three big-endian bytes
// each; a byte that is no part of valid UTF-8 stands for itself as
// U+DC80…U+DCFF, so every name has a key and different bytes stay apart.
}  // namespace

void AppendIgnoreCaseKey(std::string_view s, std::string& key) {
  const std::size_t start = key.size();
  key.resize(start + s.size() * 3);
  char* out = key.data() + start;
  auto put = [&out](std::uint32_t c) {
    out[0] = static_cast<char>(c >> 16);
    out[1] = static_cast<char>(c >> 8);
    out[2] = static_cast<char>(c);
    out += 3;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {  // the common case: ASCII
      put((b >= 'A' && b <= 'Z') ? b + 32u : b);
      ++i;
      continue;
    }
    std::uint32_t c = 0xDC00 + b;
    std::size_t len = 1;
    if (b >= 0xC2 && b <= 0xF4) {
      const std::size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (i + need <= s.size()) {
        std::uint32_t v = b & (0x3F >> (need - 1));
        bool ok = true;
        for (std::size_t k = 1; k < need; ++k) {
          const auto cb = static_cast<unsigned char>(s[i + k]);
          if ((cb & 0xC0) != 0x80) { ok = false; break; }
          v = v << 6 | (cb & 0x3F);
        }
        const std::uint32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
        if (ok && v >= minimum && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
          c = Fold(v);
          len = need;
        }
      }
    }
    put(c);
    i += len;
  }
  key.resize(static_cast<std::size_t>(out - key.data()));
}

void AppendIgnoreCaseKeyUtf8(std::string_view utf8, std::string& key) { AppendIgnoreCaseKey(utf8, key); }

void FoldName(std::string_view name, bool, std::u32string& folded) {
  // The key's three bytes a code point are its folded code point.
  thread_local std::string key;
  key.clear();
  AppendIgnoreCaseKey(name, key);
  folded.resize(key.size() / 3);
  for (std::size_t i = 0; i < folded.size(); ++i)
    folded[i] = static_cast<char32_t>(static_cast<unsigned char>(key[3 * i]) << 16 |
                                      static_cast<unsigned char>(key[3 * i + 1]) << 8 |
                                      static_cast<unsigned char>(key[3 * i + 2]));
}

std::string IgnoreCaseKey(std::string_view name) {
  std::string key;
  AppendIgnoreCaseKey(name, key);
  return key;
}

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  const std::string ka = IgnoreCaseKey(a);
  const std::string kb = IgnoreCaseKey(b);
  return ka.compare(kb) < 0 ? -1 : (ka == kb ? 0 : 1);
}

// ---- reading files --------------------------------------------------------

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const RealPath& path) {
  Close();
  if (path.Utf8.empty()) return false;
  // Non-blocking, so that a FIFO among the files can't hang the scan (the
  // flag changes nothing for a regular file); only regular files are read.
  const int fd = ::open(path.Utf8.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  // Read-ahead matters only past the first block.
  if (st.st_size > 131072) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  fd_ = fd;
  length_ = static_cast<std::int64_t>(st.st_size);
  stamp_ = StampOf(st);
  identity_ = IdentityOf(st);
  return true;
}

bool ReadOnlyFile::Stamp(FileStamp& stamp) const {
  if (fd_ < 0) return false;
  stamp = stamp_;
  return true;
}

bool ReadOnlyFile::StillIs(std::int64_t length, const FileStamp& stamp) const {
  struct stat st;
  return fd_ >= 0 && fstat(fd_, &st) == 0 && static_cast<std::int64_t>(st.st_size) == length &&
         StampOf(st) == stamp;
}

bool ReadOnlyFile::StillAt(const RealPath& path) const {
  struct stat st;
  return fd_ >= 0 && !path.Utf8.empty() && stat(path.Utf8.c_str(), &st) == 0 && IdentityOf(st) == identity_;
}

bool ReadOnlyFile::Usn(std::int64_t&) const { return false; }

bool ReadOnlyFile::IsFile(const FileIdentity& listed) const {
  return !listed.Known() || fd_ < 0 || identity_ == listed;
}

bool ReadOnlyFile::IsOpen() const { return fd_ >= 0; }

std::int64_t ReadOnlyFile::Length() const { return fd_ >= 0 ? length_ : -1; }

bool ReadOnlyFile::Seek(std::int64_t offset) {
  return fd_ >= 0 && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == offset;
}

bool ReadOnlyFile::ReadExact(void* buffer, std::size_t count) {
  if (fd_ < 0) return false;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t got = ::read(fd_, out, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

std::int64_t ReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (fd_ < 0 || offset < 0) return -1;
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FileExists(const RealPath& path) {
  struct stat st;
  return !path.Utf8.empty() && stat(path.Utf8.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace platform
