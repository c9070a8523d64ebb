// Table entries built in one call, their fields in the order of their byte
// images.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/Shared.h"

inline TFolderEntry FolderEntry(std::int32_t parent, std::string_view name) {
  TFolderEntry f;
  f.ParentIndex = parent;
  f.Name.Assign(name);
  return f;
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
