// Hard links on Linux and other POSIX systems.
#include "platform/HardLink.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/Stat.h"

namespace platform {

bool GetEntryState(const RealPath& path, EntryState& state) {
  struct stat st;
  if (path.Utf8.empty() || lstat(path.Utf8.c_str(), &st) != 0) return false;
  state.Identity = IdentityOf(st);
  state.Size = static_cast<std::uint64_t>(st.st_size);
  state.LastWrite = FromTimespec(st.st_mtim);
  state.Names = static_cast<std::uint32_t>(st.st_nlink);
  // As Wine reads a file's mode for the read-only attribute.
  state.ReadOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  state.Link = S_ISLNK(st.st_mode);
  state.Placeholder = false;
  state.Folder = S_ISDIR(st.st_mode);
  return true;
}

bool VolumeSaysHardLinks(const RealPath& path) {
  // Linux has no such flag; the file systems known to make none say no.
  constexpr long kFat = 0x4d44, kExFat = 0x2011BAB0;
  struct statfs fs;
  if (path.Utf8.empty() || statfs(path.Utf8.c_str(), &fs) != 0) return false;
  const long type = static_cast<long>(fs.f_type);
  return type != kFat && type != kExFat;
}

LinkResult MakeHardLink(const RealPath& existing, const RealPath& link) {
  // link() makes a second name of the entry itself (a symbolic link is not
  // followed), and never anything else.
  if (::link(existing.Utf8.c_str(), link.Utf8.c_str()) == 0) return LinkResult::Made;
  switch (errno) {
    case EEXIST:
      return LinkResult::NameTaken;
    case EPERM:  // what FAT answers
    case EOPNOTSUPP:
      return LinkResult::NotSupported;
    default:
      return LinkResult::Failed;
  }
}

NamesFree::~NamesFree() = default;

bool NamesFree::Open(const RealPath& path) {
  struct stat st;
  return !path.Utf8.empty() && lstat(path.Utf8.c_str(), &st) == 0;
}

bool RenameOver(const RealPath& from, const RealPath& to) {
  // rename() never copies: across file systems it fails (EXDEV).
  return std::rename(from.Utf8.c_str(), to.Utf8.c_str()) == 0;
}

}  // namespace platform
