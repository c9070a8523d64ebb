// A temporary folder tree for tests, removed when the fixture ends. Paths
// are 8-bit strings as the engine holds them, ending in the separator for
// folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The tree's root folder, ending in the path separator.
  const std::string& Root() const { return root_; }
  // Full path of a relative name ("a/b.txt" uses '/' on every platform).
  std::string Path(std::string_view relative) const;
  // Makes a folder (and its parents); returns its path with a separator.
  std::string Folder(std::string_view relative) const;
  // Writes a file with the given bytes (parents made as needed).
  std::string File(std::string_view relative, std::string_view bytes) const;
  // Makes a file of the given length without writing its bytes (sparse
  // where the file system allows).
  std::string SparseFile(std::string_view relative, std::uint64_t length) const;

 private:
  std::string root_;
};
