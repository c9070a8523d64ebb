// The checks made before the shell (or a script) gets a path of the tables:
// whether the path names the listed file or folder and nothing else, and
// why a row's file is left as it is when it does not. engine/Verdicts puts
// these together with what the files are now, for a delete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// Why a command leaves a row's file as it is: the reasons the window's
// messages and the console's lines give, each with its text (RefusalText).
enum class TRefusal : std::uint8_t {
  None,
  // The path alone: no file is asked for at it (it would be another's).
  Pattern,        // Windows: "?" or "*", which no name holds: the shell takes it as a pattern
  MayBeCut,       // a loaded name that may have been cut from a longer one
  NotFullPath,    // relative: the system would take it from the working folder
  NameNotAsRead,  // a name the system reads as another or can't hold (a final dot, a device)
  PathTooLong,    // longer than the system holds
  // The path among the others, and what the shell takes.
  NamedTwice,   // another row of the table names the same path (as the file system compares names)
  NoShellForm,  // the shell takes no form of it (over its 260 characters, no short form within)
  // The file at the path as it is now.
  Unreadable,  // a file is there, but what it is can't be had
  Replaced,    // another file than the scan listed is there now
  Changed,     // its size or last write time is not what the scan listed
  NotAsSaved,  // a loaded row: its size or time is not what the result holds
  Link,        // the file, or a folder on its path below the listed folder, is a link
  // The row's group.
  LastCopy,  // its group would keep no copy
  // After the shell was handed it.
  ShellKept,  // its file is still there
};
// The reason's text, in the program's voice (UTF-8), to follow a path and
// a colon: "путь не полный: …".
std::string_view RefusalText(TRefusal reason);
// Whether a file at a row's path may be asked for once the row was
// refused so (false for the faults of the path alone: the file asked for
// would be another's, or none could be).
bool PathMayBeLookedAt(TRefusal reason);

// What keeps an entry's file path from the shell, if anything: None, or a
// reason of the path alone (Pattern, MayBeCut, NotFullPath, NameNotAsRead,
// PathTooLong). Sets path to RealFilePath(entry), the path that reaches the
// file whatever its names.
TRefusal FileEntryPathFault(const TFileEntry& entry, platform::RealPath& path);
// The same for the path of entry's folder (ending in the separator), which
// it sets path to.
TRefusal FolderPathFault(const TFileEntry& entry, platform::RealPath& path);

// For each row of rows: whether some other entry of FileTable names the
// same path (as the file system compares names).
std::vector<bool> PathsNamedTwice(const TRowSet& rows);
