// The result window TResultForm: the grid of the file table with the
// groups' numbers and the criteria above it, the commands on the selected
// rows, the five sort commands, and saving and loading result files.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/DateTimeText.h"
#include "ui/Grid.h"
#include "ui/Pictures.h"
#include "ui/ResultDialogs.h"

// Made once at start-up, hidden, and kept for the whole run.
void CreateResultForm(HINSTANCE instance);
// Shows the result window modally; returns when it is closed.
void ShowResultFormModal(HWND owner);
// The result window's handle (nullptr before CreateResultForm).
HWND ResultFormHandle();

class TResultForm {
 public:
  // The commands of the buttons and menu items.
  enum Command : int {
    kLoadFromFile = 101,
    kSaveToFile,
    kCloseResult,
    kOpen,
    kOpenFolder,
    kDeleteFromList,
    kDeleteToRecyle,
    kByGroup,
    kByName,
    kBySize,
    kByTime,
    kByFolder,
  };
  static constexpr int kDoublesListId = 200;

  explicit TResultForm(HINSTANCE instance);
  ~TResultForm();
  TResultForm(const TResultForm&) = delete;
  TResultForm& operator=(const TResultForm&) = delete;

  HWND Handle() const { return handle_; }
  // Shows the window and runs its events until it is closed.
  void ShowModal(HWND owner);
  bool IsModal() const { return modal_; }

  // The handlers.
  void FormShow();
  void FormResize();
  void ByGroupClick();
  void ByNameClick();
  void BySizeClick();
  void ByTimeClick();
  void ByFolderClick();
  void CloseResultClick();
  void LoadFromFileClick();
  void SaveToFileClick();
  void OpenClick();
  void OpenFolderClick();
  void DeleteFromListClick();
  void DeleteToRecyleClick();

  // Redraws the grid and DoubleKeys from the tables.
  void ShowResult();
  // The FileTable indices of the selected run of rows; false when the table
  // is empty or no row is selected.
  bool SelectionRange(std::uint32_t& first, std::uint32_t& last) const;

  // The controls, named by role.
  HWND Label1 = nullptr, Label2 = nullptr, Label3 = nullptr, Label4 = nullptr;
  HWND DoubleKeys = nullptr;
  TPictureButton SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
      SpeedButton6;
  HWND Button1 = nullptr, Button2 = nullptr, Button3 = nullptr, Button4 = nullptr,
       Button5 = nullptr;
  TGrid DoublesList;
  HMENU MainMenu = nullptr;
  HMENU PopupMenu = nullptr;
  TResultFileDialog SaveResultDialog{TResultFileDialog::Kind::Save};
  TResultFileDialog OpenResultDialog{TResultFileDialog::Kind::Open};

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void OnCommand(int id);
  void SortBy(const char* key);
  void CellText(int row, int column, wchar_t* buffer, int capacity) const;
  void SizeDoubleKeys();

  HINSTANCE instance_;
  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  HFONT boldFont_ = nullptr;
  TPictures pictures_;
  TDateTimeText dateTimeText_;
  bool modal_ = false;
};

// The one result window (nullptr before CreateResultForm).
extern TResultForm* ResultForm;
