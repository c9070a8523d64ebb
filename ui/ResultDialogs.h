// The result window's file dialogs for result files: SaveResultDialog and
// OpenResultDialog.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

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
  // The name in the ANSI code page, as the file services take it. A
  // character the code page lacks becomes "?" (no look-alike), so the name
  // can never stand for another file.
  std::string AnsiFileName() const;
  void SetFileName(std::wstring name) { fileName_ = std::move(name); }

 private:
  Kind kind_;
  std::wstring fileName_;
};

// The dialogs' filter and default extension.
inline constexpr std::wstring_view kResultFileFilter = L"Результат сканирования (*.svk)|*.svk";
inline constexpr wchar_t kResultFileExtension[] = L"svk";

}  // namespace ui
