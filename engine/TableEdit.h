// Edits of FileTable that the result window's commands make on a run or a
// set of entries, each in one pass over the table however many they are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Shared.h"

// Whether a path of the tables may have been cut and so name another file
// or folder than the one listed: an entry with no identity (a loaded result
// file) whose path holds a name of the full 128 characters, which whoever
// wrote the file may have cut from a longer one. A scan's own entries hold
// exact names only.
bool FolderPathMayBeCut(const TFileEntry& entry);
bool FileEntryPathMayBeCut(const TFileEntry& entry);

// The one path that the shell gets for an entry's file (ShellFilePath) or
// its folder (ShellFolderPath, ending in the separator), built once and
// used by the check before the shell acts and by the call alike: false,
// the row refused, where the path may have been cut or the system would
// take it for another file or folder (platform::IsShellPath: relative, a
// name it rewrites or can't hold, too long).
bool ShellFilePath(const TFileEntry& entry, std::string& path);
bool ShellFolderPath(const TFileEntry& entry, std::string& path);

// What a check before the shell deletes an entry's file found.
enum class TDeleteCheck {
  Delete,  // the path names the listed file: it may be handed to the shell
  NoFile,  // the path names no file (missing, a folder, or a pattern)
  Refuse,  // a file may be there, but it may not be the listed one, or the
           // file has changed since the scan
};
// Sets path to FileEntryPath(entry), the path to hand to the shell when the
// check gives Delete. The path holds no "?" or "*" (the shell takes them as
// patterns) and a file exists at it; the path is the entry's ShellFilePath;
// and where the scan knew the file, the file there now has the identity,
// the size and the last write time (converted as the walk converts it) the
// scan listed.
TDeleteCheck CheckBeforeDelete(const TFileEntry& entry, std::string& path);

// A set of rows: FileTable indices, ascending, each once. Indices past the
// table's end are ignored.
using TRowSet = std::vector<std::uint32_t>;
// The indices of the count entries from first that exist.
TRowSet RowRun(std::uint32_t first, std::uint32_t count);

// For each of the count entries from first (each row of rows): whether some
// other entry of FileTable names the same path (as the file system compares
// names).
std::vector<bool> PathsNamedTwice(std::uint32_t first, std::uint32_t count);
std::vector<bool> PathsNamedTwice(const TRowSet& rows);

// Removes count entries starting at first, as count calls of
// DeleteFileEntry(first) would: the entries after the run close up, a run
// reaching past the end stops there, and a first past the end removes
// nothing.
void RemoveFileEntries(std::uint32_t first, std::uint32_t count);
// Removes the entries of rows; the others close up in their order.
void RemoveFileEntries(const TRowSet& rows);

// Walks count entries starting at first, keeping an entry when keep(entry)
// holds and removing it otherwise; the next entry moves into a removed one's
// place and is the next looked at. So the count entries first, first + 1, …
// of the table as it was are each looked at once (fewer when the table
// ends before), the others are left alone, and the order never changes.
void DropFileEntries(std::uint32_t first, std::uint32_t count,
                     const std::function<bool(const TFileEntry&)>& keep);
// The same for the entries of rows, each looked at once in table order;
// every other entry stays, and the order never changes.
void DropFileEntries(const TRowSet& rows, const std::function<bool(const TFileEntry&)>& keep);

// DropFileEntries keeping the entries whose file exists at FileEntryPath,
// and those whose path is no ShellFilePath (whether their file is there
// can't be told by that path).
// With maybeThere, an entry whose flag (one per entry of the run) is false
// is known to name no file and goes without a test.
void DropMissingFileEntries(std::uint32_t first, std::uint32_t count,
                            const std::vector<bool>* maybeThere = nullptr);
// The same for the entries of rows (maybeThere: one flag per row of rows).
void DropMissingFileEntries(const TRowSet& rows, const std::vector<bool>* maybeThere = nullptr);
