#include "ui/FiltersDialog.h"

#include <algorithm>

#include "ui/AddFolder.h"
#include "ui/Maker.h"

namespace ui {

namespace {

// The key a folder left out is told apart by: its path in any spelling.
std::string FolderKey(const platform::RealPath& folder) {
  std::string path = folder.Utf8;
  if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
  return platform::RealPathKey(path);
}

// A size field's text: "" for no bound.
std::string SizeField(std::uint64_t bytes, std::uint64_t none) { return bytes == none ? "" : SizeText(bytes); }

// A size field as typed: "" for no bound (none), or why it can't be taken.
std::string TakeSize(const TEdit& edit, const char* what, std::uint64_t none, std::uint64_t& bytes) {
  const std::string text = edit.Text();
  if (text.find_first_not_of(" \t") == std::string::npos) {
    bytes = none;
    return {};
  }
  if (ParseSize(text, bytes)) return {};
  return std::string(what) + " «" + text +
         "» не понять: напишите число байт или число с КБ, МБ или ГБ, например 100 КБ.";
}

}  // namespace

TFiltersDialog::TFiltersDialog() = default;
TFiltersDialog::~TFiltersDialog() = default;

bool TFiltersDialog::Create(HINSTANCE instance, HWND owner) {
  instance_ = instance;
  TFormParams p;
  p.ClassName = "TFiltersDialog";
  p.Caption = "Фильтры";
  p.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  p.ExStyle = WS_EX_DLGMODALFRAME;
  p.Centered = true;
  p.Width = 420;
  p.Height = 318;
  p.ClientSize = true;
  p.Owner = owner;
  p.EscapeCloses = true;
  if (!CreateForm(instance, p)) return false;

  MinSizeLabel.Create(*this, 8, 12, 136, 13, "Наи&меньший размер:");
  MinSizeLabel.SetMnemonic(true);
  MinSizeEdit.Create(*this, 150, 8, 110, 21);
  MaxSizeLabel.Create(*this, 8, 39, 136, 13, "Наи&больший размер:");
  MaxSizeLabel.SetMnemonic(true);
  MaxSizeEdit.Create(*this, 150, 35, 110, 21);
  SizeHint.Create(*this, 268, 25, 144, 13, "байт, КБ, МБ или ГБ");
  TakeNamesLabel.Create(*this, 8, 72, 136, 13, "Бра&ть только файлы:");
  TakeNamesLabel.SetMnemonic(true);
  TakeNamesEdit.Create(*this, 150, 68, 262, 21);
  TakeNamesEdit.SetCueText(L"все; например *.jpg; *.png");
  SkipNamesLabel.Create(*this, 8, 99, 136, 13, "Пр&опускать файлы:");
  SkipNamesLabel.SetMnemonic(true);
  SkipNamesEdit.Create(*this, 150, 95, 262, 21);
  SkipNamesEdit.SetCueText(L"никакие; например ~*; *.tmp");
  FoldersLabel.Create(*this, 8, 128, 250, 13, "Не сканировать &папки (и всё, что в них):");
  FoldersLabel.SetMnemonic(true);
  FoldersListBox.Create(*this, 8, 146, 316, 95, 13);
  AddFolderButton.Create(*this, 332, 146, 80, 25, "&Добавить…");
  RemoveFolderButton.Create(*this, 332, 177, 80, 25, "&Убрать");
  SkipSystemCheckBox.Create(*this, 8, 252, 404, 17,
                            "Пропускать &системные папки (Windows, Program Files и другие)", false);
  OkButton.Create(*this, 8, 284, 75, 25, "ОК");
  CancelButton.Create(*this, 92, 284, 75, 25, "Отмена");
  ClearButton.Create(*this, 312, 284, 100, 25, "Сб&росить всё");

  Bind(OkButton.OnClick, &TFiltersDialog::OkButtonClick);
  Bind(CancelButton.OnClick, &TFiltersDialog::CancelButtonClick);
  Bind(ClearButton.OnClick, &TFiltersDialog::ClearButtonClick);
  Bind(AddFolderButton.OnClick, &TFiltersDialog::AddFolderButtonClick);
  Bind(RemoveFolderButton.OnClick, &TFiltersDialog::RemoveFolderButtonClick);
  for (TEdit* edit : {&MinSizeEdit, &MaxSizeEdit, &TakeNamesEdit, &SkipNamesEdit})
    Bind(edit->OnEnter, &TFiltersDialog::OkButtonClick);
  return true;
}

void TFiltersDialog::ShowFilters(const TScanFilters& filters) {
  MinSizeEdit.SetText(SizeField(filters.MinSize, 0));
  MaxSizeEdit.SetText(SizeField(filters.MaxSize, TScanFilters::kNoMaximum));
  TakeNamesEdit.SetText(filters.TakeNames);
  SkipNamesEdit.SetText(filters.SkipNames);
  FoldersListBox.Clear();
  folders_.clear();
  for (const platform::RealPath& folder : filters.LeftOutFolders) AddLeftOutFolder(folder);
  SkipSystemCheckBox.SetChecked(filters.SkipSystemFolders);
  Chosen = filters;
}

std::string TFiltersDialog::TakeFields(TScanFilters& chosen, TControl*& field) const {
  TScanFilters read;
  field = nullptr;
  if (std::string error = TakeSize(MinSizeEdit, "Наименьший размер", 0, read.MinSize); !error.empty()) {
    field = const_cast<TEdit*>(&MinSizeEdit);
    return error;
  }
  if (std::string error = TakeSize(MaxSizeEdit, "Наибольший размер", TScanFilters::kNoMaximum, read.MaxSize);
      !error.empty()) {
    field = const_cast<TEdit*>(&MaxSizeEdit);
    return error;
  }
  read.TakeNames = TakeNamesEdit.Text();
  read.SkipNames = SkipNamesEdit.Text();
  // A field of spaces alone is an empty one.
  for (std::string* masks : {&read.TakeNames, &read.SkipNames})
    if (masks->find_first_not_of(" \t") == std::string::npos) masks->clear();
  read.LeftOutFolders = folders_;
  read.SkipSystemFolders = SkipSystemCheckBox.Checked();
  std::string error = CheckFilters(read);
  if (!error.empty()) {
    // The field the fault is in: the sizes first, as CheckFilters looks.
    if (read.MaxSize < read.MinSize) field = const_cast<TEdit*>(&MaxSizeEdit);
    else if (TNameMasks masks; !read.TakeNames.empty() && !masks.Parse(read.TakeNames).empty())
      field = const_cast<TEdit*>(&TakeNamesEdit);
    else if (!read.SkipNames.empty() && !masks.Parse(read.SkipNames).empty())
      field = const_cast<TEdit*>(&SkipNamesEdit);
    else
      field = const_cast<TListBox*>(&FoldersListBox);
    return error;
  }
  chosen = std::move(read);
  return {};
}

void TFiltersDialog::OkButtonClick() {
  TControl* field = nullptr;
  const std::string error = TakeFields(Chosen, field);
  if (error.empty()) {
    ModalResult(kMrOk);
    return;
  }
  MessageBoxW(Handle(), Widen(error).c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONWARNING);
  if (field == nullptr) return;
  field->SetFocus();
  if (auto* edit = dynamic_cast<TEdit*>(field)) edit->SelectAll();
}

void TFiltersDialog::CancelButtonClick() { ModalResult(kMrCancel); }

void TFiltersDialog::ClearButtonClick() {
  for (TEdit* edit : {&MinSizeEdit, &MaxSizeEdit, &TakeNamesEdit, &SkipNamesEdit}) edit->SetText("");
  FoldersListBox.Clear();
  folders_.clear();
  SkipSystemCheckBox.SetChecked(false);
}

void TFiltersDialog::AddFolderButtonClick() {
  if (!picker_) {
    picker_ = std::make_unique<TAddFolderDialog>();
    if (!picker_->Create(instance_, Handle(), "Добавить")) {
      picker_.reset();
      return;
    }
  }
  if (picker_->ShowModal() != kMrOk) return;
  // A virtual folder (the desktop's own items) has no path to leave out.
  if (!picker_->SelectedFolder.Utf8.empty()) AddLeftOutFolder(picker_->SelectedFolder);
}

void TFiltersDialog::AddLeftOutFolder(const platform::RealPath& folder) {
  if (folder.Utf8.empty()) return;
  const std::string key = FolderKey(folder);
  const auto same = [&key](const platform::RealPath& listed) { return FolderKey(listed) == key; };
  if (std::any_of(folders_.begin(), folders_.end(), same)) return;
  folders_.push_back(folder);
  FoldersListBox.Insert(-1, Widen(folder.Utf8));
  FoldersListBox.SetItemIndex(FoldersListBox.Count() - 1);
}

void TFiltersDialog::RemoveFolderButtonClick() {
  const int index = FoldersListBox.ItemIndex();
  if (index < 0 || index >= static_cast<int>(folders_.size())) return;
  folders_.erase(folders_.begin() + index);
  FoldersListBox.Delete(index);
  if (FoldersListBox.Count() > 0) FoldersListBox.SetItemIndex(std::min(index, FoldersListBox.Count() - 1));
}

}  // namespace ui
