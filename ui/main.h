// The main window: the folder list, the criteria, Start and Stop, the
// status labels, and the way to the result window, help and about box.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Scan.h"
#include "ui/ScanQueue.h"
#include "ui/Taskbar.h"
#include "ui/layer/Controls.h"
#include "ui/layer/Window.h"

namespace ui {

class TAddFolderDialog;
class TFiltersDialog;

class TMainForm : public TWindow {
 public:
  // The message that tells the window the scan's reports are waiting.
  static constexpr UINT kReportsWaiting = WM_APP + 1;

  TMainForm();
  ~TMainForm() override;

  // Makes the window hidden, centred on the desktop. With quitOnClose the
  // program's event loop ends when it is destroyed.
  bool Create(HINSTANCE instance, bool quitOnClose = true);

  // The folder list's items in list order (ANSI code page).
  std::vector<std::string> Folders() const;
  bool Scanning() const { return StartButton.Tag == 1; }
  // The folder picker; nullptr until the first Add.
  TAddFolderDialog* AddFolderDialog() const { return addFolderDialog_.get(); }
  // The filters the next scan takes: the settings file's at start-up, then
  // what the filters dialog chose (kept in the settings file at once).
  const TScanFilters& Filters() const { return filters_; }
  // Takes filters as the dialog's choice is taken: shown on the line under
  // the filters button and kept in the settings file (false where that
  // could not be written).
  bool SetFilters(const TScanFilters& filters);
  // The filters dialog; nullptr until the first click of its button.
  TFiltersDialog* FiltersDialog() const { return filtersDialog_.get(); }

  TLabel Label1;
  TListBox FoldersListBox;
  TButton AddButton;
  TButton RemoveButton;
  TCheckBox ScanSubfoldersCheckBox;
  TGroupBox DoubleIndicationsBox;
  TCheckBox CheckBox1;
  TCheckBox CheckBox2;
  TCheckBox CheckBox3;
  TButton FiltersButton;
  TLabel FiltersLine;
  TButton StartButton;
  TButton AboutButton;
  TButton HelpButton;
  TButton ResultButton;
  TLabel OperationName;
  TLabel ProgressStaus;

  // Handlers.
  void AddButtonClick();
  void RemoveButtonClick();
  void FiltersButtonClick();
  void StartButtonClick();
  void ResultButtonClick();
  void AboutButtonClick();
  void HelpButtonClick();
  // Stops the scan; the window then goes (quitting the program with
  // quitOnClose).
  TMessageResult FormClose();
  void FormDestroy();

  // The worker's reports, applied on the user-interface thread.
  void ShowOperation(const std::string& text);
  void ShowProgress(const std::string& text);
  void SetScanIdle();
  // The share of the content comparison done, on the taskbar button while
  // the comparison runs (any other phase text and the scan's end clear it).
  void ShowShare(std::uint64_t done, std::uint64_t total);
  const TTaskbarProgress& Taskbar() const { return taskbar_; }

 private:
  void FormDpiChanged(UINT oldDpi) override;
  void AddFolder(std::string path);
  void ApplyReports();
  void EndWorker();

  HINSTANCE instance_ = nullptr;
  bool quitOnClose_ = true;
  std::unique_ptr<TAddFolderDialog> addFolderDialog_;
  std::unique_ptr<TFiltersDialog> filtersDialog_;
  TScanFilters filters_;
  TScanReportQueue reports_;
  std::unique_ptr<TProgressThread> worker_;
  bool progressFollowsOperation_ = false;  // placed by ShowOperation
  TTaskbarProgress taskbar_;
};

// The program's main window (nullptr before start-up makes it).
extern TMainForm* MainForm;

// The line under the filters button: "Без фильтров", or "Фильтры: " and
// which are on.
std::string FiltersLineText(const TScanFilters& filters);

}  // namespace ui
