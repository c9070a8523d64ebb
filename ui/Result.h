// The result window TResultForm: the grid of the file table with the
// groups' numbers and the criteria above it, the commands on the selected
// rows, the five sort commands, and saving and loading result files.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/Controls.h"
#include "ui/DateTimeText.h"
#include "ui/Grid.h"
#include "ui/Menu.h"
#include "ui/Pictures.h"
#include "ui/ResultDialogs.h"
#include "ui/Window.h"

namespace ui {

// Made once at start-up, hidden, and kept for the whole run.
void CreateResultForm(HINSTANCE instance);
// Shows the result window modally; returns when it is closed.
void ShowResultFormModal(HWND owner);
// The result window's handle (nullptr before CreateResultForm).
HWND ResultFormHandle();

class TResultForm : public TWindow {
 public:
  // The menu items' commands.
  enum MenuCommand : int {
    kLoadFromFile = 1001,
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

  // Makes the window, hidden.
  bool Create(HINSTANCE instance);
  // Shows the window and runs its events until it is closed; owner is
  // disabled meanwhile.
  void ShowModalFor(HWND owner);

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
  // Runs a menu bar item's command as a choice of it does.
  void MenuClick(int command);
  // Opens the grid's context menu at a point of the screen and runs the
  // command chosen in it, if any (the grid's context menu handler).
  void ShowPopupMenu(POINT screen);

  // The controls, named by role.
  TLabel Label1, Label2, Label3, Label4, DoubleKeys;
  TPictureButton SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
      SpeedButton6;
  TButton Button1, Button2, Button3, Button4, Button5;
  TGrid DoublesList;
  TMenu MainMenu;  // the bar, with the three drop-downs
  TMenu ResultMenu, FileMenu, SortMenu;
  TMenu PopupMenu;
  TResultFileDialog SaveResultDialog{TResultFileDialog::Kind::Save};
  TResultFileDialog OpenResultDialog{TResultFileDialog::Kind::Open};

 private:
  void FormDpiChanged(UINT oldDpi) override;
  void CreateMenus();
  // The commands on the selected rows, as the "Файл" drop-down and the
  // grid's context menu offer them (each with its text for "open").
  void CreateRowCommands(TMenu& menu, const wchar_t* openText);
  void SortBy(const char* key);
  void CellText(int row, int column, wchar_t* buffer, int capacity) const;
  // After a command removed rows: the row that took the first removed
  // one's place is selected alone.
  void SelectAfterRemoval(std::uint32_t first);

  HINSTANCE instance_ = nullptr;
  TPictures pictures_;
  TDateTimeText dateTimeText_;
  bool modal_ = false;
};

// The one result window (nullptr before CreateResultForm).
extern TResultForm* ResultForm;

}  // namespace ui
