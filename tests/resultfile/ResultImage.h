// Result files built byte by byte, field by field, apart from the writer
// under test, and tables built by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Shared.h"
#include "tests/support/Entries.h"

namespace resultimage {

inline void Le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A name field: the length byte, the characters, zeros up to 128.
inline void NameField(std::string& out, std::string_view name, std::uint8_t length) {
  out.push_back(static_cast<char>(length));
  std::string chars(name.substr(0, 128));
  chars.resize(128, '\0');
  out += chars;
}

inline std::string FolderRecord(std::int32_t parent, std::string_view name) {
  std::string r;
  Le32(r, static_cast<std::uint32_t>(parent));
  NameField(r, name, static_cast<std::uint8_t>(name.size()));
  r.append(3, '\0');
  return r;
}

inline std::string FileRecord(std::int32_t folder, std::uint32_t group, std::int32_t time,
                              std::int32_t size, std::string_view name) {
  std::string r;
  Le32(r, static_cast<std::uint32_t>(folder));
  Le32(r, group);
  Le32(r, static_cast<std::uint32_t>(time));
  Le32(r, static_cast<std::uint32_t>(size));
  NameField(r, name, static_cast<std::uint8_t>(name.size()));
  r.append(3, '\0');
  return r;
}

// The whole file for these tables, placeholder entry 0 written as zeros.
inline std::string Image(const TMatchCriteria& c, const std::vector<TFolderEntry>& folders,
                         const std::vector<TFileEntry>& files) {
  std::string out;
  Le32(out, 123456789);
  out.push_back(static_cast<char>(c.SameName));
  out.push_back(static_cast<char>(c.SameSize));
  out.push_back(static_cast<char>(c.SameContent));
  Le32(out, static_cast<std::uint32_t>(folders.size()));
  for (std::size_t i = 0; i < folders.size(); ++i)
    out += i == 0 ? FolderRecord(0, "") : FolderRecord(folders[i].ParentIndex, folders[i].Name.View());
  Le32(out, static_cast<std::uint32_t>(files.size()));
  for (const TFileEntry& f : files)
    out += FileRecord(f.FolderIndex, f.Group, f.Time, f.Size, f.Name.View());
  return out;
}

}  // namespace resultimage
