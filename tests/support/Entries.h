// Table entries built in one call, their fields in the order of their byte
// images.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Shared.h"

inline TFolderEntry FolderEntry(std::int32_t parent, std::string_view name) {
  TFolderEntry f;
  f.ParentIndex = parent;
  f.Name.Assign(name);
  return f;
}

// A file entry's path as the tables spell it (8-bit): its folder's
// BuildFolderPath followed by its Name, as the tests name files.
inline std::string FileEntryPath(const TFileEntry& entry) {
  return BuildFolderPath(entry.FolderIndex) + std::string(entry.Name.View());
}

inline TFileEntry FileEntry(std::int32_t folder, std::uint32_t group, std::int32_t time,
                            std::int32_t size, std::string_view name) {
  TFileEntry f;
  f.FolderIndex = folder;
  f.Group = group;
  f.Time = time;
  f.Size = size;
  f.Name.Assign(name);
  return f;
}
