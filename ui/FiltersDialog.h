// The scan's filters: a modal dialog of sizes, name masks, folders left out
// and the switch for the system's folders. It shows the filters it is given
// and hands back what the user chose, checked: a field that can't be taken
// is named in a box and the dialog stays open, that field focused.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Filters.h"
#include "ui/layer/Controls.h"
#include "ui/layer/Window.h"

namespace ui {

class TAddFolderDialog;

class TFiltersDialog : public TWindow {
 public:
  TFiltersDialog();
  ~TFiltersDialog() override;

  // Makes the dialog hidden, owned by owner.
  bool Create(HINSTANCE instance, HWND owner);

  // Fills the fields from filters (before ShowModal).
  void ShowFilters(const TScanFilters& filters);
  // What the fields say, checked: "" and chosen, or what is wrong (in the
  // program's voice) and the field to focus, chosen unchanged.
  std::string TakeFields(TScanFilters& chosen, TControl*& field) const;

  // The filters chosen when ShowModal gave kMrOk.
  TScanFilters Chosen;

  TLabel MinSizeLabel;
  TEdit MinSizeEdit;
  TLabel MaxSizeLabel;
  TEdit MaxSizeEdit;
  TLabel SizeHint;
  TLabel TakeNamesLabel;
  TEdit TakeNamesEdit;
  TLabel SkipNamesLabel;
  TEdit SkipNamesEdit;
  TLabel FoldersLabel;
  TListBox FoldersListBox;
  TButton AddFolderButton;
  TButton RemoveFolderButton;
  TCheckBox SkipSystemCheckBox;
  TButton OkButton;
  TButton CancelButton;
  TButton ClearButton;

  // Handlers.
  void OkButtonClick();
  void CancelButtonClick();
  // Empties every field: no filters.
  void ClearButtonClick();
  void AddFolderButtonClick();
  void RemoveFolderButtonClick();
  // A folder left out, added to the list (where it is not there yet).
  void AddLeftOutFolder(const platform::RealPath& folder);
  const std::vector<platform::RealPath>& LeftOutFolders() const { return folders_; }

 private:
  HINSTANCE instance_ = nullptr;
  std::unique_ptr<TAddFolderDialog> picker_;
  std::vector<platform::RealPath> folders_;  // in the list's order
};

}  // namespace ui
