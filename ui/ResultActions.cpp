#include "ui/ResultActions.h"

#include <shellapi.h>

#include <algorithm>

#include "engine/ShellChecks.h"
#include "platform/Platform.h"
#include "ui/layer/Window.h"

namespace ui {

std::wstring RecycleList(const TRowSet& rows, std::vector<bool>* mayExist) {
  std::wstring list;
  if (mayExist) mayExist->assign(rows.size(), false);
  const std::vector<bool> twice = PathsNamedTwice(rows);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] >= FileTable.size()) break;
    std::string path;  // the path checked is the path handed over
    const TDeleteCheck check = CheckBeforeDelete(FileTable[rows[k]], path);
    if (mayExist) (*mayExist)[k] = check != TDeleteCheck::NoFile;
    // A path that another row names too stays: deleting it would take that
    // row's file as well.
    if (check != TDeleteCheck::Delete || twice[k]) continue;
    list += FromAnsi(path);
    list += L'\0';
  }
  if (!list.empty()) list += L'\0';
  return list;
}

std::wstring RecycleList(std::uint32_t first, std::uint32_t count, std::vector<bool>* mayExist) {
  std::wstring list = RecycleList(RowRun(first, count), mayExist);
  if (mayExist) mayExist->resize(count, false);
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

void ShellOpen(HWND owner, const std::string& path) {
  ShellExecuteW(owner, L"open", FromAnsi(path).c_str(), nullptr, nullptr, SW_SHOW);
}

void (*ShellOpenFunction)(HWND owner, const std::string& path) = ShellOpen;

}  // namespace ui
