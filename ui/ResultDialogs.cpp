#include "ui/ResultDialogs.h"

#include <commdlg.h>

#include <vector>

namespace ui {

std::wstring DialogFilter(std::wstring_view filter) {
  std::wstring result(filter);
  for (wchar_t& c : result)
    if (c == L'|') c = L'\0';
  result += L'\0';  // closes the last part
  result += L'\0';  // closes the list
  return result;
}

bool TResultFileDialog::Execute(HWND owner) {
  const std::wstring filter = DialogFilter(kResultFileFilter);
  // Room for any path the dialog may give back.
  std::vector<wchar_t> name(32768, L'\0');
  fileName_.copy(name.data(), std::min(fileName_.size(), name.size() - 1));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrDefExt = kResultFileExtension;
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  const BOOL chosen = kind_ == Kind::Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen) return false;
  fileName_ = name.data();
  return true;
}

}  // namespace ui
