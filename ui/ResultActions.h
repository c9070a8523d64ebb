// The shell's side of the result window's commands on the selected rows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/RowSet.h"
#include "engine/Shared.h"

namespace ui {

// The list of paths handed to the shell's delete for the entries of rows, in
// order: each path closed by a NUL, the list by one more NUL. A path is in
// it only when CheckBeforeDelete lets it be (an existing file, no pattern,
// a path the system takes as it reads, the listed file still and
// unchanged), as that check gave it, and no other row names it too. Empty
// when none is left. mayExist, when given, tells for each row whether a
// file may be at its path afterwards (false: none was there a moment ago).
// Each path is in the form the shell takes (platform::ShellPath); a file
// the shell can't be handed at all (a path over its limit with no short
// form within it, a name Windows would read as another) is left out and
// counted in unreachable, when given.
std::wstring RecycleList(const TRowSet& rows, std::vector<bool>* mayExist = nullptr,
                         std::size_t* unreachable = nullptr);

// The path that the open commands hand the shell for an entry's file
// (ShellFilePath) or folder (ShellFolderPath) in the form it takes; ""
// where it can't be handed one. unreachable counts the rows whose path
// passes the checks but that the shell can't be handed.
std::wstring ShellFileTarget(const TFileEntry& entry, std::size_t& unreachable);
std::wstring ShellFolderTarget(const TFileEntry& entry, std::size_t& unreachable);

// After a command: one message box saying that count files (folders, when
// folders is true) were left as they are, and why; none for 0. verb: what
// the command did not do, as "удалено" or "открыто".
void ReportUnreachable(HWND owner, std::size_t count, const wchar_t* verb, bool folders = false);

// Asks the shell to move the listed files into the Recycle Bin, with its
// own confirmation, progress and error messages; owner is the result
// window. Makes no call for an empty list.
void RecycleFiles(HWND owner, const std::wstring& list);

// Asks the shell to open a file or a folder, as a user's double click in
// the shell would.
void ShellOpen(HWND owner, const std::wstring& path);

// What the open commands call for each row: ShellOpen, or a test's stand-in.
extern void (*ShellOpenFunction)(HWND owner, const std::wstring& path);

}  // namespace ui
