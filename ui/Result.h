// The result window TResultForm: the grid of the file table with the
// groups' numbers and the criteria above it, what the result holds and what
// is selected, the commands on the selected rows, the selection rules, the
// five sort commands, and saving and loading result files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Filters.h"
#include "engine/Selection.h"
#include "engine/Verdicts.h"
#include "ui/DateTimeText.h"
#include "ui/Pictures.h"
#include "ui/ResultActions.h"
#include "ui/ResultDialogs.h"
#include "ui/layer/Controls.h"
#include "ui/layer/Grid.h"
#include "ui/layer/Menu.h"
#include "ui/layer/PictureButton.h"
#include "ui/layer/Window.h"

namespace ui {

// Made once at start-up, hidden, and kept for the whole run.
void CreateResultForm(HINSTANCE instance);
// Shows the result window modally; returns when it is closed.
void ShowResultFormModal(HWND owner);
// The result window's handle (nullptr before CreateResultForm).
HWND ResultFormHandle();
// The result window's caption: "Результат", with the filters the result
// was made with after it where it was made with any.
std::string ResultCaption(const TScanFilters& filters);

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
    kSelectAll,
    kSelectNone,
    kInvertSelection,
    kAllButFirst,
    kAllButOldest,
    kAllButNewest,
    kAllButShortest,
    kInFocusedFolder,
    kInFolder,
    kKeepFocusedFolder,
    kKeepFolder,
    kReplaceWithHardLinks,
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
  // Replaces the selected rows' files by hard links to their groups' kept
  // files (engine/HardLinks), after the program's own question.
  void ReplaceWithHardLinksClick();
  // The selection rules; each replaces the selection.
  void SelectAllClick();
  void SelectNoneClick();
  void InvertSelectionClick();
  void AllButFirstClick();
  void AllButOldestClick();
  void AllButNewestClick();
  void AllButShortestClick();
  void InFocusedFolderClick();
  void InFolderClick();
  void KeepFocusedFolderClick();
  void KeepFolderClick();
  void DoublesListSelectionChange();
  TMessageResult DoublesListKeyDown(WORD key);

  // Redraws the grid, DoubleKeys and the summary from the tables.
  void ShowResult();
  // The first and the last FileTable index of the selected rows; false
  // when the table is empty or no row is selected.
  bool SelectionRange(std::uint32_t& first, std::uint32_t& last) const;
  // The FileTable indices of the selected rows, ascending.
  TRowSet SelectedRows() const;
  // Selects the rows of the set.
  void SelectRows(const TRowSet& rows);
  // The summary's text: the groups, the rows and the bytes to free, and
  // while rows are selected, how many and their bytes.
  void ShowSummary();
  // Runs a menu bar item's command as a choice of it does.
  void MenuClick(int command);
  // Opens the grid's context menu at a point of the screen and runs the
  // command chosen in it, if any (the grid's context menu handler).
  void ShowPopupMenu(POINT screen);

  // The controls, named by role.
  TLabel Label1, Label2, Label3, Label4, DoubleKeys;
  // Right of DoubleKeys, ending at the grid's right edge.
  TLabel Summary;
  TPictureButton SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
      SpeedButton6;
  TButton Button1, Button2, Button3, Button4, Button5;
  TGrid DoublesList;
  TMenu MainMenu;  // the bar, with the three drop-downs
  TMenu ResultMenu, FileMenu, SortMenu, SelectMenu;
  TMenu PopupMenu, PopupSelectMenu;
  TResultFileDialog SaveResultDialog{TResultFileDialog::Kind::Save};
  TResultFileDialog OpenResultDialog{TResultFileDialog::Kind::Open};

 private:
  void FormDpiChanged(UINT oldDpi) override;
  void CreateMenus();
  // The commands on the selected rows, as the "Файл" drop-down and the
  // grid's context menu offer them (each with its text for "open").
  void CreateRowCommands(TMenu& menu, const wchar_t* openText);
  void CreateSelectionRules(TMenu& menu);
  // Places the summary between DoubleKeys and the grid's right edge.
  void PlaceSummary();
  // The folder of the focused row, or one the user picks; "" for none.
  platform::RealPath FocusedFolder() const;
  platform::RealPath PickedFolder();
  // Selects what rule gives for the focused row's folder or a picked one.
  void SelectByFolder(bool picked, TRowSet (*rule)(const platform::RealPath& folder));
  // Whether the user goes on with a delete of the files of rows: how many
  // and where to, and where their content was not compared, that they need
  // not be copies (the program's own box, "Нет" first).
  bool ConfirmDelete(const TRowSet& rows);
  // Whether the user goes on with a delete that would leave groups with
  // no copy (verdicts.LastCopyGroups; the program's own box, "Нет" first).
  bool ConfirmLastCopies(const TRowSet& rows, const TVerdicts& verdicts);
  // Hands the files of rows that verdicts hands over to the Recycle Bin,
  // drops the rows whose files are gone and selects the others, which it
  // gives with why each stayed.
  std::vector<TLeftRow> Recycle(const TRowSet& rows, const TVerdicts& verdicts);
  // A long command's phase and count in the summary's place, painted now.
  void ShowProgress(const wchar_t* phase, std::size_t done, std::size_t total);
  // The grid keeps the keyboard focus after a command.
  void KeepFocus();
  void SortBy(const char* key);
  void CellText(int row, int column, wchar_t* buffer, int capacity) const;
  // After a command removed rows: the row that took the first removed
  // one's place is selected alone.
  void SelectAfterRemoval(std::uint32_t first);

  HINSTANCE instance_ = nullptr;
  TPictures pictures_;
  TDateTimeText dateTimeText_;
  bool modal_ = false;
  bool acting_ = false;  // a command works through the files: no other starts
  TResultSummary summary_;  // of the table as last shown
};

// What the folder rules call to have a folder picked: the folder picker
// (owner: the result window), or a test's stand-in. start: the folder the
// picker starts at (a path the shell takes; "": where it was last closed).
// folder: the picked folder's own path, whatever the code page holds and
// however long; false when no folder of the disk was picked.
extern bool (*PickFolderFunction)(HWND owner, const std::wstring& start, platform::RealPath& folder);
// Keeps the result window's picker, whose OK button reads "Выбрать", for
// the next time.
bool PickFolderWithPicker(HWND owner, const std::wstring& start, platform::RealPath& folder);
class TAddFolderDialog;
// The result window's picker; nullptr until its first use.
TAddFolderDialog* ResultFolderPicker();

// The one result window (nullptr before CreateResultForm).
extern TResultForm* ResultForm;

}  // namespace ui
