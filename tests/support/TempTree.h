// A temporary folder tree for tests, removed with everything in it when the
// object goes. Paths are 8-bit strings as the engine holds them (the ANSI
// code page on Windows); a relative name uses '/' between its parts on every
// platform, and a folder's path ends in the separator.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "tests/support/Entries.h"

// The folder that a script of the test run made on the host and named in
// the environment variable (a host path), as the program names it (under
// Wine on drive Z:), ending in the separator; "" when there is none.
std::string RunFolder(const char* variable);

// An 8-bit path of the tests' (as the tables spell it) as the path the
// program gives the system.
inline platform::RealPath Real(std::string_view path) { return {platform::AnsiToUtf8(path)}; }

// The identity of the file at path, a link followed (GetFileFacts's); false
// where there is no file.
inline bool FileIdentityAt(const platform::RealPath& path, platform::FileIdentity& identity) {
  platform::FileFacts facts;
  if (!platform::GetFileFacts(path, facts)) return false;
  identity = facts.Identity;
  return true;
}

// A row of a loaded result (no facts of a scan) for the file at path (8-bit,
// as the tables spell it: folder's path and name) that tells the truth of
// it: its record's Time and Size are the file's own now. Time and Size stay
// 0 where there is no file.
inline TFileEntry LoadedRow(std::int32_t folder, std::uint32_t group, std::string_view path) {
  platform::FileFacts facts;
  const bool there = platform::GetFileFacts(Real(path), facts);
  const std::size_t name = path.find_last_of(platform::kPathSeparator);
  return FileEntry(folder, group, there ? platform::ToLocalDosDateTime(facts.LastWrite) : 0,
                   there ? static_cast<std::int32_t>(static_cast<std::uint32_t>(facts.Size)) : 0,
                   path.substr(name == std::string_view::npos ? 0 : name + 1));
}

// The identity of the folder at path, as a listing of it gives it; false
// where it can't be listed.
inline bool FolderIdentityAt(const platform::RealPath& path, platform::FileIdentity& identity) {
  platform::DirectoryListing listing;
  return listing.Open(path) && listing.Identity(identity);
}

namespace platform {
// For the tests' messages.
inline std::ostream& operator<<(std::ostream& out, const RealPath& path) { return out << path.Utf8; }
}  // namespace platform

class TTempTree {
 public:
  TTempTree();
  ~TTempTree();
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  // The tree's root folder, ending in the path separator.
  const std::string& Root() const { return root_; }
  // The root without its final separator, as FolderTable holds a root.
  std::string RootName() const { return root_.substr(0, root_.size() - 1); }
  // The full path of a relative name; nothing is made.
  std::string Path(std::string_view relative) const;
  // A folder's full path with its final separator, as a listed folder is
  // given; nothing is made ("" gives the root).
  std::string FolderPath(std::string_view relative) const;

  // Makes a folder and its parents; returns FolderPath(relative).
  std::string MakeFolder(std::string_view relative) const;
  // Writes a file with the given bytes, in place of one there (parents made
  // as needed; a reader holding it open may share it); returns its path.
  std::string File(std::string_view relative, std::string_view bytes) const;
  // File for each (relative, bytes) pair.
  void Files(const std::vector<std::pair<std::string, std::string>>& files) const;
  // A file of the given length whose bytes are 0 except the given ones,
  // sparse where the file system allows, so large lengths are cheap.
  std::string SparseFile(std::string_view relative, std::uint64_t length,
                         const std::vector<std::pair<std::uint64_t, char>>& bytes = {}) const;
  // Removes a file or an empty folder.
  void Remove(std::string_view relative) const;
  // A second name for the file existing (a hard link); false where the
  // file system has none.
  bool HardLink(std::string_view existing, std::string_view relative) const;

 private:
  std::string root_;
};
