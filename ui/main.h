// The main window: the folder list, the criteria, Start and Stop, the
// status labels, and the way to the result window, help and about box.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Scan.h"
#include "ui/Controls.h"
#include "ui/ScanQueue.h"
#include "ui/Window.h"

class TAddFolderDialog;

class TMainForm : public ui::TWindow {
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

  ui::TLabel Label1;
  ui::TListBox FoldersListBox;
  ui::TButton AddButton;
  ui::TButton RemoveButton;
  ui::TCheckBox ScanSubfoldersCheckBox;
  ui::TGroupBox DoubleIndicationsBox;
  ui::TCheckBox CheckBox1;
  ui::TCheckBox CheckBox2;
  ui::TCheckBox CheckBox3;
  ui::TButton StartButton;
  ui::TButton AboutButton;
  ui::TButton HelpButton;
  ui::TButton ResultButton;
  ui::TLabel OperationName;
  ui::TLabel ProgressStaus;

  // Handlers.
  void AddButtonClick();
  void RemoveButtonClick();
  void StartButtonClick();
  void ResultButtonClick();
  void AboutButtonClick();
  void HelpButtonClick();
  // Stops the scan; the window then goes (quitting the program with
  // quitOnClose).
  ui::TMessageResult FormClose();
  void FormDestroy();

  // The worker's reports, applied on the user-interface thread.
  void ShowOperation(const std::string& text);
  void ShowProgress(const std::string& text);
  void SetScanIdle();

 private:
  void FormDpiChanged(UINT oldDpi) override;
  void AddFolder(std::string path);
  void ApplyReports();
  void EndWorker();

  HINSTANCE instance_ = nullptr;
  bool quitOnClose_ = true;
  std::unique_ptr<TAddFolderDialog> addFolderDialog_;
  ui::TScanReportQueue reports_;
  std::unique_ptr<TProgressThread> worker_;
  bool progressFollowsOperation_ = false;  // placed by ShowOperation
};

// The program's main window (nullptr before start-up makes it).
extern TMainForm* MainForm;
