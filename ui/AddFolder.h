// The folder picker: a modal dialog with the shell's folder tree rooted at
// the desktop. Made on first use and kept, with its tree and selection.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "ui/layer/Controls.h"
#include "ui/layer/Window.h"

namespace ui {

class TAddFolderDialog : public TWindow {
 public:
  TAddFolderDialog();
  ~TAddFolderDialog() override;

  // Makes the dialog hidden, owned by owner, and builds the tree's first
  // level: the desktop, expanded and selected.
  bool Create(HINSTANCE instance, HWND owner);

  // Selects the folder with this absolute item list, opening the branches
  // on the way; false when the tree doesn't hold it.
  bool SelectFolder(PCIDLIST_ABSOLUTE folder);

  // The chosen folder: its file-system path (a drive's root with its final
  // backslash, other folders without one) as the tables can hold a root
  // (platform::StorableFolderPath: ANSI, its short form where that alone
  // fits), a virtual folder's display name, or empty.
  std::string SelectedPath;
  // The chosen folder's own path, whatever the code page holds and however
  // long, where it is a folder of the disk; empty otherwise.
  platform::RealPath SelectedFolder;

  TTreeView ShellTreeView;
  TButton OkButton;
  TButton CancelButton;

  // Handlers. As the dialog is shown, the last choice is forgotten.
  void FormShow();
  void OkButtonClick();
  void CancelButtonClick();
  void ShellTreeViewExpanding(HTREEITEM item);

 private:
  struct TNode {
    PIDLIST_ABSOLUTE Folder = nullptr;
    bool Loaded = false;
  };
  HTREEITEM AddNode(HTREEITEM parent, PIDLIST_ABSOLUTE folder, const std::wstring& name,
                    bool hasChildren);
  TNode* NodeOf(HTREEITEM item) const;
  void LoadChildren(HTREEITEM item);

  std::vector<std::unique_ptr<TNode>> nodes_;
};

}  // namespace ui
