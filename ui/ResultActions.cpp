#include "ui/ResultActions.h"

#include <shellapi.h>

#include <algorithm>
#include <set>

#include "engine/ShellChecks.h"
#include "platform/Platform.h"
#include "ui/Maker.h"
#include "ui/layer/Text.h"

namespace ui {

bool ShellReaches(const platform::RealPath& path) { return !platform::ShellPath(path).empty(); }

std::vector<std::wstring> RecyclePaths(const TVerdicts& verdicts) {
  std::vector<std::wstring> paths;
  for (const TRowVerdict& v : verdicts.Rows) {
    if (v.Verdict != TVerdict::HandOver) continue;
    // The path checked is the path handed over; the form the shell takes
    // was found for it among the checks, so it is there.
    std::wstring shell = platform::ShellPath(v.Path);
    if (!shell.empty()) paths.push_back(std::move(shell));
  }
  return paths;
}

bool RecyclePart(HWND owner, const std::wstring& list) {
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = owner;
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();  // the string's own NUL adds a third: harmless
  // The program asked its own question and checked every file since: the
  // shell asks none, but still warns before a file it can't recycle (a
  // drive without a Recycle Bin, a file too big for it) would be destroyed.
  // The window shows the progress.
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_SILENT;
  const int result = SHFileOperationW(&operation);
  return result == 0 && !operation.fAnyOperationsAborted;
}

bool (*RecyclePartFunction)(HWND owner, const std::wstring& list) = RecyclePart;

void RecycleFiles(HWND owner, const std::vector<std::wstring>& paths,
                  const std::function<void(std::size_t, std::size_t)>& progress) {
  constexpr std::size_t kPerPart = 200;
  for (std::size_t from = 0; from < paths.size(); from += kPerPart) {
    if (progress) progress(from, paths.size());
    std::wstring list;
    for (std::size_t k = from; k < std::min(paths.size(), from + kPerPart); ++k) {
      list += paths[k];
      list += L'\0';
    }
    list += L'\0';
    if (!RecyclePartFunction(owner, list)) break;
  }
  if (progress && !paths.empty()) progress(paths.size(), paths.size());
}

namespace {
// The shell's form of a path the checks gave reason for: "" where they
// refused it, and where the shell takes no form of it while a file or
// folder is there.
std::wstring ShellTarget(TRefusal fault, const platform::RealPath& path, bool isFile, TRefusal& reason) {
  reason = fault;
  if (fault != TRefusal::None) return {};
  std::wstring shell = platform::ShellPath(path);
  if (shell.empty() && (!isFile || platform::FileExists(path))) reason = TRefusal::NoShellForm;
  return shell;
}
}  // namespace

std::wstring ShellFileTarget(const TFileEntry& entry, TRefusal& reason) {
  platform::RealPath path;
  const TRefusal fault = FileEntryPathFault(entry, path);
  return ShellTarget(fault, path, true, reason);
}

std::wstring ShellFolderTarget(const TFileEntry& entry, TRefusal& reason) {
  platform::RealPath path;
  const TRefusal fault = FolderPathFault(entry, path);
  return ShellTarget(fault, path, false, reason);
}

std::wstring LeftRowsText(const std::vector<TLeftRow>& left, const wchar_t* verb, bool folders, bool stayInList) {
  std::wstring text = std::wstring(L"Не ") + verb + (folders ? L" папок: " : L" файлов: ") +
                      std::to_wstring(left.size()) + L".";
  if (stayInList) text += left.size() == 1 ? L" Он остался в списке и выделен." : L" Они остались в списке и выделены.";
  text += L"\n";
  // Each path once (a folder command names a folder once, however many of
  // its rows it left).
  std::set<std::wstring> named;
  std::size_t shown = 0;
  for (const TLeftRow& row : left) {
    if (shown == kRowsNamed) break;
    if (!named.insert(row.Path).second) continue;
    text += L"\n" + row.Path + L": " + Widen(RefusalText(row.Reason)) + L".";
    ++shown;
  }
  std::size_t more = 0;
  for (const TLeftRow& row : left) more += named.count(row.Path) == 0 ? 1 : 0;
  if (more > 0) text += L"\n\n…и ещё " + std::to_wstring(more) + L".";
  return text;
}

void ReportLeftRows(HWND owner, const std::vector<TLeftRow>& left, const wchar_t* verb, bool folders, bool stayInList) {
  if (left.empty()) return;
  const std::wstring text = LeftRowsText(left, verb, folders, stayInList);
  MessageBoxW(owner, text.c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONINFORMATION);
}

void ShellOpen(HWND owner, const std::wstring& path) {
  ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOW);
}

void (*ShellOpenFunction)(HWND owner, const std::wstring& path) = ShellOpen;

}  // namespace ui
