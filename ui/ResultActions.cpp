#include "ui/ResultActions.h"

#include <shellapi.h>

#include <algorithm>

#include "engine/ShellChecks.h"
#include "platform/Platform.h"
#include "ui/Maker.h"
#include "ui/layer/Window.h"

namespace ui {

namespace {
// Whether the path checks refused entry because the system would read its
// path as another's: the shell can't be handed it either.
bool PathReadsAsAnother(const TFileEntry& entry) {
  platform::RealPath path;
  return FileEntryPathFault(entry, path) == TPathFault::NotAsItReads;
}
}  // namespace

std::wstring RecycleList(const TRowSet& rows, std::vector<bool>* mayExist, std::size_t* unreachable) {
  std::wstring list;
  if (mayExist) mayExist->assign(rows.size(), false);
  if (unreachable) *unreachable = 0;
  const std::vector<bool> twice = PathsNamedTwice(rows);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] >= FileTable.size()) break;
    platform::RealPath path;  // the path checked is the path handed over
    const TDeleteCheck check = CheckBeforeDelete(FileTable[rows[k]], path);
    if (mayExist) (*mayExist)[k] = check != TDeleteCheck::NoFile;
    if (check == TDeleteCheck::Refuse && unreachable && PathReadsAsAnother(FileTable[rows[k]]))
      ++*unreachable;
    // A path that another row names too stays: deleting it would take that
    // row's file as well.
    if (check != TDeleteCheck::Delete || twice[k]) continue;
    const std::wstring shell = platform::ShellPath(path);
    if (shell.empty()) {
      if (unreachable) ++*unreachable;
      continue;
    }
    list += shell;
    list += L'\0';
  }
  if (!list.empty()) list += L'\0';
  return list;
}

void RecycleFiles(HWND owner, const std::wstring& list) {
  if (list.empty()) return;
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = owner;
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();  // the string's own NUL adds a third: harmless
  operation.fFlags = FOF_ALLOWUNDO;
  SHFileOperationW(&operation);
}

namespace {
// The shell's form of a path the checks gave fault for: "" where they
// refused it, counted in unreachable where the system would read it as
// another's, and where the shell takes no form of it while a file is
// there (the short form is asked of it).
std::wstring ShellTarget(TPathFault fault, const platform::RealPath& path, bool isFile,
                         std::size_t& unreachable) {
  if (fault != TPathFault::None) {
    if (fault == TPathFault::NotAsItReads) ++unreachable;
    return {};
  }
  std::wstring shell = platform::ShellPath(path);
  if (shell.empty() && (!isFile || platform::FileExists(path))) ++unreachable;
  return shell;
}
}  // namespace

std::wstring ShellFileTarget(const TFileEntry& entry, std::size_t& unreachable) {
  platform::RealPath path;
  const TPathFault fault = FileEntryPathFault(entry, path);
  return ShellTarget(fault, path, true, unreachable);
}

std::wstring ShellFolderTarget(const TFileEntry& entry, std::size_t& unreachable) {
  platform::RealPath path;
  const TPathFault fault = FolderPathFault(entry, path);
  return ShellTarget(fault, path, false, unreachable);
}

void ReportUnreachable(HWND owner, std::size_t count, const wchar_t* verb, bool folders) {
  if (count == 0) return;
  std::wstring text = std::wstring(L"Не ") + verb + (folders ? L" папок: " : L" файлов: ") +
                      std::to_wstring(count) +
                      L".\n\nОболочке Windows не передать их путь: он длиннее 260 знаков, а "
                      L"короткой формы такой длины у него нет, или в нём есть имя, которое Windows "
                      L"прочтёт как другое (с точкой или пробелом в конце, имя устройства).";
  if (!folders) text += L"\n\nОни остались в списке.";
  MessageBoxW(owner, text.c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONINFORMATION);
}

void ShellOpen(HWND owner, const std::wstring& path) {
  ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOW);
}

void (*ShellOpenFunction)(HWND owner, const std::wstring& path) = ShellOpen;

}  // namespace ui
