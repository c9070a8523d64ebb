// The checks made before the shell gets a path of the tables: whether the
// path names the listed file or folder and nothing else, and, before a
// delete, whether the file there is still the one the scan listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/RowSet.h"
#include "engine/Shared.h"

// Whether a path of the tables may have been cut and so name another file
// or folder than the one listed: an entry without a scan's facts (a loaded
// result file) whose path holds a name of the full 128 characters, which whoever
// wrote the file may have cut from a longer one. A scan's own entries hold
// exact names only.
bool FolderPathMayBeCut(const TFileEntry& entry);
bool FileEntryPathMayBeCut(const TFileEntry& entry);

// What keeps an entry's file path from the shell, if anything; sets path to
// RealFilePath(entry), the path that reaches the file whatever its names.
enum class TPathFault {
  None,
  Pattern,      // "?" or "*": the shell takes it as a pattern, and it names no file
  MayBeCut,     // a loaded name that may have been cut from a longer one
  NotAsItReads  // the system would take it for another path (relative, rewritten)
};
TPathFault FileEntryPathFault(const TFileEntry& entry, platform::RealPath& path);
// The same for the path of entry's folder (ending in the separator), which
// it sets path to.
TPathFault FolderPathFault(const TFileEntry& entry, platform::RealPath& path);

// What a check before the shell deletes an entry's file found.
enum class TDeleteCheck {
  Delete,  // the path names the listed file: it may be handed to the shell
  NoFile,  // the path names no file (missing, a folder, or a pattern)
  Refuse,  // a file may be there, but it may not be the listed one, or the
           // file has changed since the scan
};
// Sets path to RealFilePath(entry), the path to hand to the shell when the
// check gives Delete. The path has no FileEntryPathFault, and a file exists
// at it; and where the scan knew the file, the file there now has the
// identity, the size and the last write time (converted as the walk
// converts it) the scan listed, and the change time where it listed one.
TDeleteCheck CheckBeforeDelete(const TFileEntry& entry, platform::RealPath& path);

// For each row of rows: whether some other entry of FileTable names the
// same path (as the file system compares names).
std::vector<bool> PathsNamedTwice(const TRowSet& rows);
