#include "ui/ResultActions.h"

#include <shellapi.h>

#include <algorithm>

#include "engine/TableEdit.h"
#include "platform/Platform.h"
#include "ui/Window.h"

namespace ui {

std::wstring RecycleList(std::uint32_t first, std::uint32_t count, std::vector<bool>* mayExist) {
  std::wstring list;
  const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(first) + count,
                                                FileTable.size());
  if (mayExist) mayExist->assign(count, false);
  const std::vector<bool> twice = PathsNamedTwice(first, count);
  for (std::size_t i = first; i < end; ++i) {
    std::string path;  // the path checked is the path handed over
    const TDeleteCheck check = CheckBeforeDelete(FileTable[i], path);
    if (mayExist) (*mayExist)[i - first] = check != TDeleteCheck::NoFile;
    // A path that another row names too stays: deleting it would take that
    // row's file as well.
    if (check != TDeleteCheck::Delete || twice[i - first]) continue;
    list += FromAnsi(path);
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

void ShellOpen(HWND owner, const std::string& path) {
  ShellExecuteW(owner, L"open", FromAnsi(path).c_str(), nullptr, nullptr, SW_SHOW);
}

void (*ShellOpenFunction)(HWND owner, const std::string& path) = ShellOpen;

}  // namespace ui
