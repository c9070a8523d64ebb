// The shell's side of the result window's commands on the selected rows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/RowSet.h"

namespace ui {

// The list of paths handed to the shell's delete for the entries of rows, in
// order: each path closed by a NUL, the list by one more NUL. A path is in
// it only when CheckBeforeDelete lets it be (an existing file, no pattern,
// a path the system takes as it reads, the listed file still and
// unchanged), as that check gave it, and no other row names it too. Empty
// when none is left. mayExist, when given, tells for each row whether a
// file may be at its path afterwards (false: none was there a moment ago).
std::wstring RecycleList(const TRowSet& rows, std::vector<bool>* mayExist = nullptr);
// The same for the count entries from first.
std::wstring RecycleList(std::uint32_t first, std::uint32_t count,
                         std::vector<bool>* mayExist = nullptr);

// Asks the shell to move the listed files into the Recycle Bin, with its
// own confirmation, progress and error messages; owner is the result
// window. Makes no call for an empty list.
void RecycleFiles(HWND owner, const std::wstring& list);

// Asks the shell to open a file or a folder, as a user's double click in
// the shell would.
void ShellOpen(HWND owner, const std::string& path);

// What the open commands call for each row: ShellOpen, or a test's stand-in.
extern void (*ShellOpenFunction)(HWND owner, const std::string& path);

}  // namespace ui
