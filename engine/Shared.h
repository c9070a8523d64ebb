// The scan's tables, its criteria and the operations on them, shared by the
// scan worker, the result window and the result file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EntryFacts.h"
#include "platform/Platform.h"

// A name: a length byte and up to 128 8-bit characters (ANSI code page).
struct TNameField {
  static constexpr std::size_t kMaxLength = 128;
  std::uint8_t Length = 0;
  char Chars[kMaxLength] = {};

  std::string_view View() const { return {Chars, Length}; }
  // Stores the first 128 characters of text; the unused characters become 0.
  void Assign(std::string_view text);
};

// One folder known to a scan. Byte image: ParentIndex at 0, the name's
// length at 4, its characters at 5, three filler bytes at 133.
struct TFolderEntry {
  std::int32_t ParentIndex = 0;  // 0 for a root
  TNameField Name;               // a root: the listed path without its final separator
  std::uint8_t Filler[3] = {};
};

// One file found by a scan. Byte image: FolderIndex 0, Group 4, Time 8,
// Size 12, the name's length 16, its characters 17, filler 145.
struct TFileEntry {
  std::int32_t FolderIndex = 0;  // never 0
  std::uint32_t Group = 0;       // 0: in no group of duplicates
  std::int32_t Time = 0;         // MS-DOS date (high 16 bits) and time, local
  std::int32_t Size = 0;         // the low 32 bits of the size
  TNameField Name;
  // The record's three free bytes, used in memory only: where EntryFacts
  // keeps what else is known of the file. A result file gets zeros.
  TFactsRef Facts;
};

static_assert(sizeof(TNameField) == 129);
static_assert(sizeof(TFolderEntry) == 136 && offsetof(TFolderEntry, Name) == 4 &&
              offsetof(TFolderEntry, Filler) == 133);
static_assert(sizeof(TFileEntry) == 148 && offsetof(TFileEntry, Group) == 4 &&
              offsetof(TFileEntry, Time) == 8 && offsetof(TFileEntry, Size) == 12 &&
              offsetof(TFileEntry, Name) == 16 && offsetof(TFileEntry, Facts) == 145);
static_assert(TNameField::kMaxLength == platform::kMaxNameLength);

// The criteria, kept as the bytes a scan stored (0 or 1) or a result file
// held; any byte other than 0 counts as true.
struct TMatchCriteria {
  std::uint8_t SameName = 0;
  std::uint8_t SameSize = 0;
  std::uint8_t SameContent = 0;
};

// Process-wide. While a scan runs only the worker changes them, and threads
// it starts read them too (and EntryFacts beside them): the walk's listers
// ScanSubfolders, the read-ahead's helpers the rows, folders, sizes and own
// names (which matching leaves as they are), the sort's helpers the rows and
// own names while the worker waits for them.
extern std::vector<TFolderEntry> FolderTable;  // entry 0 is a placeholder
extern std::vector<TFileEntry> FileTable;
extern TMatchCriteria MatchCriteria;
extern bool ScanSubfolders;

// Where every path of the tables is made, for whatever it is given to: the
// folders' and files' own names (EntryFacts) where kept, their Names
// otherwise, in UTF-8 (on Linux the names' bytes). A folder's path ends in
// the path separator; "" for index 0.
platform::RealPath RealFolderPath(std::int32_t index);
// The path that reaches entry's file on the disk, whatever the code page
// holds and however long: its folder's RealFolderPath and its own name.
platform::RealPath RealFilePath(const TFileEntry& entry);
// The file's name as it is on the disk: its own name where kept, else Name.
std::string FileEntryRealName(const TFileEntry& entry);
// Appends the key that orders and equates entry's own name as the name
// criterion and the "Name" sort take it: platform::AppendIgnoreCaseKey of
// Name where no own name is kept, the same key of the own name otherwise.
void AppendNameKey(const TFileEntry& entry, std::string& key);
// Whether the two entries' own names are the very same text.
bool SameRealName(const TFileEntry& a, const TFileEntry& b);

// The full path of folder index as the tables spell it (8-bit Names),
// ending in the path separator; "" for 0.
std::string BuildFolderPath(std::int32_t index);

// Removes entry index from FileTable, closing the gap (and renumbering the
// facts, EntryFacts.Renumber); nothing when index is past the end.
void DeleteFileEntry(std::uint32_t index);

// Reorders FileTable ascending and stably by "Double", "Name", "Size",
// "Time" or "Folder"; any other key leaves it unchanged.
void SortFiles(std::string_view key);
