// The shell's side of the result window's commands on the selected rows:
// the paths it is handed, the Recycle Bin, and the message that names the
// rows a command left as they are.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/RowSet.h"
#include "engine/Shared.h"
#include "engine/Verdicts.h"

namespace ui {

// Whether the shell takes a form of path (platform::ShellPath gives one):
// the window's own last test of a path before the shell gets it, for
// JudgeRows (TJudgeTerms::Reachable).
bool ShellReaches(const platform::RealPath& path);

// The paths, in the shell's form and in the set's order, of the rows that
// verdicts hands over (TVerdict::HandOver: a row WithAnother goes with the
// path of the row it names, and every other row is left).
std::vector<std::wstring> RecyclePaths(const TVerdicts& verdicts);

// Moves the files at paths into the Recycle Bin, asking the shell in parts
// of a few hundred files each, with no question of its own but the
// warning before a file that can't be recycled would be destroyed for
// good; owner is the result window. progress(done, total) comes before each
// part. Stops after a part the user cancelled. Makes no call for no paths.
void RecycleFiles(HWND owner, const std::vector<std::wstring>& paths,
                  const std::function<void(std::size_t done, std::size_t total)>& progress = nullptr);

// What the shell is handed for one part of the list: each path closed by a
// NUL, the list by one more. The Recycle Bin's part of RecycleFiles, or a
// test's stand-in; false when the user cancelled the operation.
extern bool (*RecyclePartFunction)(HWND owner, const std::wstring& list);
bool RecyclePart(HWND owner, const std::wstring& list);

// The path that the open commands hand the shell for an entry's file
// (ShellFileTarget) or folder (ShellFolderTarget) in the form it takes; ""
// where it can't be handed one, and then reason says why (a fault of the
// path, or NoShellForm), or is None where there is nothing to open (a long
// path with no file at it: the shell would fail on it anyway).
std::wstring ShellFileTarget(const TFileEntry& entry, TRefusal& reason);
std::wstring ShellFolderTarget(const TFileEntry& entry, TRefusal& reason);

// A row a command left, named in the message after it: its path (the
// file's, or for a folder command the folder's) and why.
struct TLeftRow {
  std::wstring Path;
  TRefusal Reason = TRefusal::None;
};
// The message after a command that left rows, none for no rows: how many
// files (folders, with folders) were not done (verb: "удалено",
// "открыто"), the first few by path and why, then how many more. A
// delete's rows stay in the list, selected (stayInList says so).
std::wstring LeftRowsText(const std::vector<TLeftRow>& left, const wchar_t* verb, bool folders, bool stayInList);
void ReportLeftRows(HWND owner, const std::vector<TLeftRow>& left, const wchar_t* verb, bool folders = false,
                    bool stayInList = false);
// How many rows the message names by path.
inline constexpr std::size_t kRowsNamed = 8;

// Asks the shell to open a file or a folder, as a user's double click in
// the shell would.
void ShellOpen(HWND owner, const std::wstring& path);

// What the open commands call for each row: ShellOpen, or a test's stand-in.
extern void (*ShellOpenFunction)(HWND owner, const std::wstring& path);

}  // namespace ui
