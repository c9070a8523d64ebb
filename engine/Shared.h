// The scan's tables, its criteria and the operations on them, shared by the
// scan worker, the result window and the result file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Platform.h"

// A name: a length byte and up to 128 8-bit characters (ANSI code page).
struct TShortName {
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
  TShortName Name;               // a root: the listed path without its final separator
  std::uint8_t Filler[3] = {};
};

// One file found by a scan. Byte image: FolderIndex 0, Group 4, Time 8,
// Size 12, the name's length 16, its characters 17, filler 145.
struct TFileEntry {
  std::int32_t FolderIndex = 0;  // never 0
  std::uint32_t Group = 0;       // 0: in no group of duplicates
  std::int32_t Time = 0;         // MS-DOS date (high 16 bits) and time, local
  std::int32_t Size = 0;         // the low 32 bits of the size
  TShortName Name;
  // The record's three free bytes, used in memory only: which identity of
  // FileIdentities is the file's (see there). A result file gets zeros.
  std::uint8_t IdentityRef[3] = {};
};

static_assert(sizeof(TShortName) == 129);
static_assert(sizeof(TFolderEntry) == 136 && offsetof(TFolderEntry, Name) == 4 &&
              offsetof(TFolderEntry, Filler) == 133);
static_assert(sizeof(TFileEntry) == 148 && offsetof(TFileEntry, Group) == 4 &&
              offsetof(TFileEntry, Time) == 8 && offsetof(TFileEntry, Size) == 12 &&
              offsetof(TFileEntry, Name) == 16 && offsetof(TFileEntry, IdentityRef) == 145);
static_assert(TShortName::kMaxLength == platform::kMaxNameLength);

// The criteria, kept as the bytes a scan stored (0 or 1) or a result file
// held; any byte other than 0 counts as true.
struct TMatchCriteria {
  std::uint8_t SameName = 0;
  std::uint8_t SameSize = 0;
  std::uint8_t SameContent = 0;
};

// Process-wide. While a scan runs only the worker changes them, and threads
// it starts read them too: the read-ahead's helpers the names, folders and
// sizes (which matching leaves as they are), the sort's helpers the names
// while the worker waits for them.
extern std::vector<TFolderEntry> FolderTable;  // entry 0 is a placeholder
extern std::vector<TFileEntry> FileTable;
extern TMatchCriteria MatchCriteria;
extern bool ScanSubfolders;

// The identities of the files a scan found, as the walk listed them. A
// FileTable entry names its own by IdentityRef: 1 + its index here, in 24
// bits, least significant byte first; 0 where no identity is known (a
// loaded result file, an entry made otherwise, a scan of more than
// 16,777,215 files). A scan, a stop and a load replace it with the tables.
extern std::vector<platform::FileIdentity> FileIdentities;

// Beside each identity, by the same reference: the high 32 bits of the
// file's size as the walk listed it (the table's Size holds the low 32).
extern std::vector<std::uint32_t> FileSizesHigh;

// The own names (UTF-8) of the entries whose Name is not their exact name
// (their short name, or a name with "?" that names no file), and only of
// those: a tree of names the code page holds leaves both empty. A file's
// by its reference, as its identity (a loaded row with such a name gets a
// reference past FileIdentities, for the name alone); a folder's by its
// index. A scan, a stop and a load replace them with the tables.
extern std::unordered_map<std::uint32_t, std::string> FileRealNames;
extern std::unordered_map<std::int32_t, std::string> FolderRealNames;

// The files whose content is not on the disk (cloud files not downloaded,
// offline files), by reference, and only those: reading one would fetch
// it, so the content criterion never reads them. A scan, a stop and a load
// replace it with the tables.
extern std::unordered_set<std::uint32_t> FilePlaceholders;

// Sets entry's reference (0 where ref does not fit in 24 bits).
void SetIdentityRef(TFileEntry& entry, std::uint32_t ref);
// entry's reference: 1 + an index of FileIdentities, 0 for none.
std::uint32_t IdentityRefOf(const TFileEntry& entry);
// The own name of a file entry or a folder where one is kept; nullptr
// where Name is the exact name.
const std::string* RealNameOf(const TFileEntry& entry);
const std::string* FolderRealNameOf(std::int32_t index);
// The name and the folder path (ending in the separator) as they are on
// the disk, in UTF-8: the own names where kept, else the ANSI ones.
std::string FileEntryRealName(const TFileEntry& entry);
std::string RealFolderPath(std::int32_t index);
// The path that reaches entry's file on the disk, whatever the code page
// holds and however long: its folder's RealFolderPath and its real name.
platform::RealPath RealFilePath(const TFileEntry& entry);
// Appends the key that orders and equates entry's own name as the name
// criterion and the "Name" sort take it: platform::AppendIgnoreCaseKey of
// Name where no own name is kept, the same key of the own name otherwise.
void AppendNameKey(const TFileEntry& entry, std::string& key);
// Whether the two entries' own names are the very same text.
bool SameRealName(const TFileEntry& a, const TFileEntry& b);
// Whether entry is one of FilePlaceholders.
bool IsPlaceholder(const TFileEntry& entry);
// Whether the scan's facts of entry (identity, whole size) are kept.
bool HasScanFacts(const TFileEntry& entry);
// The identity the scan listed for entry; an unknown one where there is none.
platform::FileIdentity FileIdentityOf(const TFileEntry& entry);
// The file's size in bytes: the whole size the walk listed where it is
// kept, else Size taken as the unsigned low 32 bits (a loaded row).
std::uint64_t FileSizeOf(const TFileEntry& entry);

// The full path of folder index, ending in the path separator; "" for 0.
std::string BuildFolderPath(std::int32_t index);

// The full path of a file entry: its folder's path followed by its name.
std::string FileEntryPath(const TFileEntry& entry);

// Removes entry index from FileTable, closing the gap; nothing when index
// is past the end.
void DeleteFileEntry(std::uint32_t index);

// Reorders FileTable ascending and stably by "Double", "Name", "Size",
// "Time" or "Folder"; any other key leaves it unchanged.
void SortFiles(std::string_view key);
