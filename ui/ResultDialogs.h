// The result window's file dialogs for result files: SaveResultDialog and
// OpenResultDialog.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace ui {

// Turns a filter written "Description|pattern|Description|pattern" into the
// dialogs' form: each part closed by a NUL and the whole by one more.
std::wstring DialogFilter(std::wstring_view filter);

// One file dialog that keeps the name last chosen in it and starts with it.
// No overwrite question, no check that a typed name exists, no read-only
// check box; resizable; the default extension is added to a name typed
// without one.
class TResultFileDialog {
 public:
  enum class Kind { Open, Save };
  explicit TResultFileDialog(Kind kind) : kind_(kind) {}

  // Shows the dialog owned by owner; false when the user cancels.
  bool Execute(HWND owner);
  const std::wstring& FileName() const { return fileName_; }
  // The chosen file's path, as the result file's services take it: its own
  // names, whatever the code page holds, at any depth.
  platform::RealPath FilePath() const { return {platform::ToUtf8(fileName_)}; }
  void SetFileName(std::wstring name) { fileName_ = std::move(name); }

 private:
  Kind kind_;
  std::wstring fileName_;
};

// The dialogs' filter and default extension.
inline constexpr std::wstring_view kResultFileFilter = L"Результат сканирования (*.svk)|*.svk";
inline constexpr wchar_t kResultFileExtension[] = L"svk";

}  // namespace ui
