// The result file: a scan's criteria, folder table and file table, written
// and read as their byte images (magic, three criteria bytes, the folder
// count and records, the file count and records; little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Filters.h"
#include "engine/Shared.h"

inline constexpr std::int32_t ResultFileMagic = 123456789;
inline constexpr std::size_t kResultHeaderSize = 11;  // magic, criteria, folder count
inline constexpr std::size_t kFolderRecordSize = sizeof(TFolderEntry);
inline constexpr std::size_t kFileRecordSize = sizeof(TFileEntry);

// What a load refuses a file of another kind (or a damaged one) with; shown
// as it stands, without a full stop.
inline constexpr std::string_view kWrongFileType = "Неверный тип файла";

// The outcome of saving or loading.
struct TResultFileStatus {
  enum class TKind { Ok, IoError, WrongType };
  TKind Kind = TKind::Ok;
  int Code = 0;  // the input/output error code when Kind is IoError

  bool Ok() const { return Kind == TKind::Ok; }
  // "" when Ok; the input/output error's text with a full stop; or
  // kWrongFileType.
  std::string Text() const;

  static TResultFileStatus Io(int code) { return {TKind::IoError, code}; }
  static TResultFileStatus WrongType() { return {TKind::WrongType, 0}; }
};

// The text of an input/output error code, with a full stop: "File not
// found." (2), "Invalid filename." (3), "Too many open files." (4), "File
// access denied." (5), "Read beyond end of file." (100), "Disk full." (101),
// otherwise "I/O error <code>.".
std::string IoErrorText(int code);

// The block that carries the own names (TOwnNames), after the last file record, where a reader
// of the records alone does not look: the magic, the length of what follows
// the checksum, its checksum (FNV-1a, 32 bits), then the count of names and
// each name as its table (0 folders, 1 files), its index (32 bits), its
// length (16 bits) and its bytes. Little-endian.
inline constexpr std::uint32_t kOwnNamesMagic = 0x4E4B5653;  // "SVKN"
inline constexpr std::size_t kOwnNamesHeaderSize = 12;
// The block of the filters the result was made with (TScanFilters), after
// the own names' block where there is one: the same header with its own
// magic, then the count of named values and each value's name (its length
// in 16 bits, its bytes) and text (its length in 32 bits, its bytes), as
// FilterValues gives them. Written only for a result made with filters: a
// file without them is byte for byte what it was. (A reader that knows only
// the own names' block takes a file with both for one without own names.)
inline constexpr std::uint32_t kFiltersMagic = 0x464B5653;  // "SVKF"

// A result as a file holds it, apart from the process-wide tables.
struct TResultTables {
  TMatchCriteria Criteria;
  std::vector<TFolderEntry> Folders;
  std::vector<TFileEntry> Files;
  // From the block where it is there and whole, and names only entries
  // that exist with names they can have (a name a folder can hold; for a
  // root a whole path); otherwise empty, and the ANSI names stand.
  TOwnNames Names;
  // From the filters' block where it is there, whole and sound; otherwise
  // none.
  TScanFilters Filters;
};

// Writes a result file: a temporary file in the target's folder that then
// replaces the target in one step, so a failed save leaves an existing file
// as it was. Fillers and the unused characters of names are written as 0.
// With names that are not empty the block of own names follows the records,
// and with filters set their block follows; without either, the file is
// the records alone.
TResultFileStatus WriteResultFile(const platform::RealPath& path, const TMatchCriteria& criteria,
                                  const std::vector<TFolderEntry>& folders,
                                  const std::vector<TFileEntry>& files,
                                  const TOwnNames& names = {}, const TScanFilters& filters = {});

// Reads a result file into out, which is changed only when the whole file
// is good: the magic, counts that fit the file's length (otherwise a read
// beyond its end), every FolderIndex in 1 … Nf−1, every ParentIndex of
// entries 1 … Nf−1 below its own index and not negative, every name at most
// 128 characters, and no folder's path (as BuildFolderPath makes it) longer
// than platform::kMaxPathLength (otherwise WrongType). The placeholder entry 0 is
// read as an empty entry whatever the file holds there.
TResultFileStatus ReadResultFile(const platform::RealPath& path, TResultTables& out);
// The same from bytes in memory.
TResultFileStatus ReadResultBytes(const void* data, std::size_t size, TResultTables& out);

// Whether WriteResultFile could put a file at path now: a temporary file
// can be made in its folder (made and removed), and a file there already
// can be opened for writing. The failure's code as WriteResultFile would
// give it.
TResultFileStatus CheckResultFileWritable(const platform::RealPath& path);

// Saves MatchCriteria, FolderTable and FileTable, and the own names kept
// beside them (EntryFacts) and the filters they were made with
// (ResultFilters); with an empty FileTable writes nothing and succeeds.
TResultFileStatus SaveResultFile(const platform::RealPath& path);
// Replaces MatchCriteria, FolderTable and FileTable by a file's content,
// the facts beside them by its block's own names (EntryFacts.Adopt) and
// ResultFilters by its filters' block (none without one); on any failure
// they all stay as they were.
TResultFileStatus LoadResultFile(const platform::RealPath& path);
