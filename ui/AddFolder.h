// The folder picker: a modal dialog with the shell's folder tree rooted at
// the desktop and a field for a typed or pasted path. Made on first use and
// kept, with its tree and selection: it opens where it was last closed.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "ui/layer/Controls.h"
#include "ui/layer/Window.h"

namespace ui {

// An absolute item list of the shell, freed with ILFree.
struct TItemListFree {
  void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using TItemList = std::unique_ptr<ITEMIDLIST, TItemListFree>;

// What a typed or pasted path names: a folder of a disk (its full path, and
// the shell's item list where the shell parses it), or why it can't be
// taken (Refusal, in the program's words).
struct TTypedFolder {
  std::wstring Path;
  TItemList Folder;
  std::wstring Refusal;
};
// Takes what people type or paste: spaces around it and quotes around it
// left out, "/" for "\", "C:" for the root of C:, "." and ".." resolved. A
// path that is not a full one on a drive letter, or that names no folder,
// is refused.
TTypedFolder ParseTypedFolder(std::wstring_view typed);

class TAddFolderDialog : public TWindow {
 public:
  TAddFolderDialog();
  ~TAddFolderDialog() override;

  // Makes the dialog hidden, owned by owner, and builds the tree's first
  // level: the desktop, expanded and selected. okText: the OK button's
  // text (UTF-8), what the choice is for.
  bool Create(HINSTANCE instance, HWND owner, std::string_view okText = "Добавить");

  // Selects the folder with this absolute item list, opening the branches
  // on the way; false when the tree doesn't hold it.
  bool SelectFolder(PCIDLIST_ABSOLUTE folder);
  // Selects the folder at this path of the disk, where the next showing
  // starts; false (the selection as it was) when there is none.
  bool StartAt(const std::wstring& path);

  // The chosen folder: its file-system path (a drive's root with its final
  // backslash, other folders without one) as the tables can hold a root
  // (platform::StorableFolderPath: ANSI, its short form where that alone
  // fits), a virtual folder's display name, or empty.
  std::string SelectedPath;
  // The chosen folder's own path, whatever the code page holds and however
  // long, where it is a folder of the disk; empty otherwise.
  platform::RealPath SelectedFolder;

  TTreeView ShellTreeView;
  // The selected folder's path, or the one the user types or pastes there.
  TEdit PathEdit;
  TButton OkButton;
  TButton CancelButton;

  // Handlers. As the dialog is shown, the last choice is forgotten and the
  // open branches are listed again.
  void FormShow();
  void OkButtonClick();
  void CancelButtonClick();
  void ShellTreeViewExpanding(HTREEITEM item);
  void ShellTreeViewSelectionChange(HTREEITEM item);
  void ShellTreeViewDeleteItem(LPARAM node);
  TMessageResult ShellTreeViewKeyDown(WORD key);
  TMessageResult ShellTreeViewImage(LPARAM node, bool selected);
  // Enter in the field: the tree goes to the folder typed there.
  void PathEditEnter();

  // Lists the subfolders of every open branch again, as they are now,
  // keeping the branches open and the selection where they still are
  // (each showing does it, and F5 in the tree).
  void ListAgain();

 private:
  struct TNode {
    PIDLIST_ABSOLUTE Folder = nullptr;
  };
  HTREEITEM AddNode(HTREEITEM parent, PIDLIST_ABSOLUTE folder, const std::wstring& name,
                    bool hasChildren, HTREEITEM after = TVI_LAST);
  // The item of folder's child below item (whose folder it is), after the
  // sibling after.
  HTREEITEM AddChild(HTREEITEM item, IShellFolder* folder, PCUITEMID_CHILD child, HTREEITEM after);
  TNode* NodeOf(HTREEITEM item) const;
  // The item's children from a listing of its folder, in place of any it
  // had. Each opening of a branch lists its subfolders as they are now,
  // whatever was listed before (ListAgain where it was listed).
  void LoadChildren(HTREEITEM item);
  // ListAgain for one open branch.
  void ListAgain(HTREEITEM item);
  // Opens a branch from the program, listed as the user's opening lists it.
  void OpenBranch(HTREEITEM item);
  // Deletes an item whose folder is gone.
  void Forget(HTREEITEM item);
  // Selects folder, or the nearest folder above it that the tree holds.
  void SelectNearest(PCIDLIST_ABSOLUTE folder);
  // SelectFolder, else SelectNearest; false when not the folder itself.
  bool GoTo(PCIDLIST_ABSOLUTE folder);
  // The typed path, or why it is refused (a message box, the field's text
  // selected); false when refused.
  bool TakeTypedPath(TTypedFolder& typed);
  // SelectedPath for a folder of the tree or a typed one: the path the
  // program holds it by.
  void ChooseFolder(PCIDLIST_ABSOLUTE folder);
  void ChoosePath(const std::wstring& path);

  std::unordered_map<const TNode*, std::unique_ptr<TNode>> nodes_;
  std::wstring shownPath_;  // what the tree's selection put in PathEdit
};

}  // namespace ui
