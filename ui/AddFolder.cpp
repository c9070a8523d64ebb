#include "ui/AddFolder.h"

#include "platform/PathRules.h"
#include "platform/Platform.h"
#include "ui/Maker.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <vector>

namespace ui {

namespace {

// The desktop's shell folder, or the shell folder of an absolute item list.
IShellFolder* BindFolder(PCIDLIST_ABSOLUTE folder) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  if (ILIsEmpty(folder)) return desktop;
  IShellFolder* bound = nullptr;
  if (FAILED(desktop->BindToObject(folder, nullptr, IID_IShellFolder,
                                   reinterpret_cast<void**>(&bound))))
    bound = nullptr;
  desktop->Release();
  return bound;
}

int ShellIcon(PCIDLIST_ABSOLUTE folder, UINT extra) {
  SHFILEINFOW info = {};
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(folder), 0, &info, sizeof(info),
                 SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra);
  return info.iIcon;
}

std::wstring DisplayName(PCIDLIST_ABSOLUTE folder) {
  SHFILEINFOW info = {};
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(folder), 0, &info, sizeof(info),
                 SHGFI_PIDL | SHGFI_DISPLAYNAME);
  return info.szDisplayName;
}

// A folder's file-system path, of any length (a folder deep down has more
// than MAX_PATH); "" for a shell folder that is no folder of the disk.
std::wstring FileSystemPath(PCIDLIST_ABSOLUTE folder) {
  std::wstring path(platform::kMaxPathLength + 1, L'\0');
  if (!SHGetPathFromIDListEx(folder, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
    return {};
  path.resize(std::wcslen(path.c_str()));
  return path;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::wstring Trimmed(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::wstring(text);
}

}  // namespace

TTypedFolder ParseTypedFolder(std::wstring_view typed) {
  TTypedFolder result;
  std::wstring path = Trimmed(typed);
  // A path copied as a path comes in quotes.
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
    path = Trimmed(std::wstring_view(path).substr(1, path.size() - 2));
  std::replace(path.begin(), path.end(), L'/', L'\\');
  if (path.starts_with(L"\\\\?\\")) path.erase(0, 4);
  const bool onDrive = path.size() >= 2 &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && (path.size() == 2 || path[2] == L'\\');
  if (!onDrive) {
    result.Refusal = L"«" + path + L"» — не путь к папке на диске.\n\nУкажите полный путь "
                     L"от буквы диска, например C:\\Фото, или выберите папку в дереве.";
    return result;
  }
  if (path.size() == 2) path += L'\\';
  // "." and ".." resolved, as the system reads the path.
  std::wstring full(platform::kMaxPathLength + 1, L'\0');
  const DWORD length =
      GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length < full.size() ? length : 0);
  if (full.empty()) full = path;
  const DWORD attributes = GetFileAttributesW(platform::SystemPath(platform::RealPath{platform::ToUtf8(full)}).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    result.Refusal = L"Папки «" + full + L"» нет.\n\nПроверьте путь или выберите папку в дереве.";
    return result;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    result.Refusal = L"«" + full + L"» — это файл, а не папка.\n\nУкажите путь к папке или "
                     L"выберите её в дереве.";
    return result;
  }
  if (full.size() > 3 && full.back() == L'\\') full.pop_back();  // a root keeps its backslash
  result.Path = full;
  // The shell's item: the names as the disk spells them (C:\Фото for c:\фото).
  PIDLIST_ABSOLUTE folder = nullptr;
  if (SUCCEEDED(SHParseDisplayName(full.c_str(), nullptr, &folder, 0, nullptr)))
    result.Folder.reset(folder);
  return result;
}

TAddFolderDialog::TAddFolderDialog() = default;

TAddFolderDialog::~TAddFolderDialog() {
  Destroy();
  for (auto& [key, node] : nodes_) ILFree(node->Folder);
}

bool TAddFolderDialog::Create(HINSTANCE instance, HWND owner, std::string_view okText) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the shell's objects need it
  TFormParams p;
  p.ClassName = "TAddFolderDialog";
  p.Caption = "Выбор папки";
  p.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  p.ExStyle = WS_EX_DLGMODALFRAME;
  p.Left = 438;
  p.Top = 169;
  p.Width = 291;
  p.Height = 335;  // the tree's and the buttons' places, and the path between them
  p.ClientSize = true;
  p.Owner = owner;
  if (!CreateForm(instance, p)) return false;

  ShellTreeView.Create(*this, 8, 8, 274, 249,
                       TVS_HASBUTTONS | TVS_HASLINES | TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS);
  PathEdit.Create(*this, 8, 265, 274, 21);
  PathEdit.SetCueText(L"Путь к папке: введите или вставьте");
  OkButton.Create(*this, 8, 299, 75, 25, okText);
  CancelButton.Create(*this, 92, 299, 75, 25, "Отмена");
  Bind(OnShow, &TAddFolderDialog::FormShow);
  Bind(OkButton.OnClick, &TAddFolderDialog::OkButtonClick);
  Bind(CancelButton.OnClick, &TAddFolderDialog::CancelButtonClick);
  Bind(ShellTreeView.OnExpanding, &TAddFolderDialog::ShellTreeViewExpanding);
  Bind(ShellTreeView.OnSelectionChange, &TAddFolderDialog::ShellTreeViewSelectionChange);
  Bind(ShellTreeView.OnDeleteItem, &TAddFolderDialog::ShellTreeViewDeleteItem);
  Bind(ShellTreeView.OnKeyDown, &TAddFolderDialog::ShellTreeViewKeyDown);
  Bind(ShellTreeView.OnImage, &TAddFolderDialog::ShellTreeViewImage);
  Bind(PathEdit.OnEnter, &TAddFolderDialog::PathEditEnter);

  SHFILEINFOW info = {};
  auto images = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(
      L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  ShellTreeView.SetImageList(images);
  ShellTreeView.SetIndent(19);
  ShellTreeView.SetRightClickSelect(true);

  PIDLIST_ABSOLUTE desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return true;
  HTREEITEM root = AddNode(nullptr, desktop, DisplayName(desktop), true);
  ShellTreeView.Expand(root);
  ShellTreeView.Select(root);
  return true;
}

HTREEITEM TAddFolderDialog::AddNode(HTREEITEM parent, PIDLIST_ABSOLUTE folder,
                                    const std::wstring& name, bool hasChildren, HTREEITEM after) {
  auto owned = std::make_unique<TNode>();
  TNode* node = owned.get();
  node->Folder = folder;
  nodes_.emplace(node, std::move(owned));
  // The shell's icons are asked as an item is first drawn: under Wine each
  // costs milliseconds, and a branch may hold thousands of folders.
  return ShellTreeView.Add(parent, name, I_IMAGECALLBACK, I_IMAGECALLBACK,
                           reinterpret_cast<LPARAM>(node), hasChildren, after);
}

TMessageResult TAddFolderDialog::ShellTreeViewImage(LPARAM data, bool selected) {
  const auto* node = reinterpret_cast<const TNode*>(data);
  if (!node) return NotHandled;
  return LRESULT{ShellIcon(node->Folder, selected ? SHGFI_OPENICON : 0)};
}

TAddFolderDialog::TNode* TAddFolderDialog::NodeOf(HTREEITEM item) const {
  return reinterpret_cast<TNode*>(ShellTreeView.Data(item));
}

void TAddFolderDialog::ShellTreeViewDeleteItem(LPARAM data) {
  const auto found = nodes_.find(reinterpret_cast<const TNode*>(data));
  if (found == nodes_.end()) return;
  ILFree(found->second->Folder);
  nodes_.erase(found);
}

namespace {
// A folder's subfolders (hidden ones left out), in the shell's order.
std::vector<PITEMID_CHILD> Subfolders(IShellFolder* folder, HWND owner) {
  std::vector<PITEMID_CHILD> children;
  IEnumIDList* list = nullptr;
  // Folders only; without SHCONTF_INCLUDEHIDDEN hidden ones are left out.
  if (folder->EnumObjects(owner, SHCONTF_FOLDERS, &list) == S_OK && list) {
    PITEMID_CHILD child = nullptr;
    while (list->Next(1, &child, nullptr) == S_OK) children.push_back(child);
    list->Release();
  }
  std::stable_sort(children.begin(), children.end(), [folder](PITEMID_CHILD a, PITEMID_CHILD b) {
    return static_cast<short>(HRESULT_CODE(folder->CompareIDs(0, a, b))) < 0;
  });
  return children;
}

bool HasSubfolder(IShellFolder* folder, PCUITEMID_CHILD child) {
  SFGAOF attributes = SFGAO_HASSUBFOLDER | SFGAO_FOLDER;
  if (FAILED(folder->GetAttributesOf(1, &child, &attributes))) return true;
  return (attributes & SFGAO_HASSUBFOLDER) != 0;
}
}  // namespace

HTREEITEM TAddFolderDialog::AddChild(HTREEITEM item, IShellFolder* folder, PCUITEMID_CHILD child,
                                     HTREEITEM after) {
  std::wstring name;
  STRRET strret = {};
  if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &strret))) {
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(StrRetToBufW(&strret, child, buffer, MAX_PATH))) name = buffer;
  }
  return AddNode(item, ILCombine(NodeOf(item)->Folder, child), name, HasSubfolder(folder, child),
                 after);
}

void TAddFolderDialog::LoadChildren(HTREEITEM item) {
  TNode* node = NodeOf(item);
  if (!node) return;
  ShellTreeView.ForgetChildren(item);
  IShellFolder* folder = BindFolder(node->Folder);
  if (!folder) {
    ShellTreeView.SetHasChildren(item, false);
    return;
  }
  const std::vector<PITEMID_CHILD> children = Subfolders(folder, Handle());
  for (PITEMID_CHILD child : children) {
    AddChild(item, folder, child, TVI_LAST);
    CoTaskMemFree(child);
  }
  ShellTreeView.SetHasChildren(item, !children.empty());
  folder->Release();
}

void TAddFolderDialog::ShellTreeViewExpanding(HTREEITEM item) {
  // Listed before: the items kept, with what is new or gone since.
  if (ShellTreeView.FirstChild(item))
    ListAgain(item);
  else
    LoadChildren(item);
}

void TAddFolderDialog::OpenBranch(HTREEITEM item) {
  if (ShellTreeView.Expanded(item)) return;
  // Opened before, the branch raises no OnExpanding when opened from here:
  // it is listed here instead.
  if (ShellTreeView.ExpandedOnce(item)) ListAgain(item);
  ShellTreeView.Expand(item);
}

void TAddFolderDialog::Forget(HTREEITEM item) {
  // The selection in it goes to the folder above first, as when a folder
  // the user selected is gone.
  for (HTREEITEM at = ShellTreeView.Selected(); at; at = ShellTreeView.Parent(at)) {
    if (at != item) continue;
    ShellTreeView.Select(ShellTreeView.Parent(item));
    break;
  }
  ShellTreeView.Delete(item);
}

void TAddFolderDialog::ListAgain() {
  const HTREEITEM root = ShellTreeView.Root();
  if (root && ShellTreeView.Expanded(root)) ListAgain(root);
}

void TAddFolderDialog::ListAgain(HTREEITEM item) {
  IShellFolder* folder = BindFolder(NodeOf(item)->Folder);
  if (!folder) return;  // as it was
  // The folders as they are now against the items, both in the shell's
  // order: an item whose folder is gone goes, a new folder is added in its
  // place, and the items kept keep their icons, their open branches (listed
  // again in turn) and the selection.
  const std::vector<PITEMID_CHILD> now = Subfolders(folder, Handle());
  TTreeView::TItemFacts child = ShellTreeView.Facts(ShellTreeView.FirstChild(item));
  HTREEITEM previous = TVI_FIRST;
  for (std::size_t next = 0; child.Item || next < now.size();) {
    int order = 0;
    if (!child.Item)
      order = 1;
    else if (next == now.size())
      order = -1;
    else
      order = static_cast<short>(HRESULT_CODE(folder->CompareIDs(
          0, ILFindLastID(reinterpret_cast<const TNode*>(child.Data)->Folder), now[next])));
    if (order < 0) {  // gone
      const HTREEITEM gone = child.Item;
      child = ShellTreeView.Facts(ShellTreeView.NextSibling(gone));
      Forget(gone);
    } else if (order > 0) {  // new
      previous = AddChild(item, folder, now[next++], previous);
    } else {  // still there
      if (child.Expanded)
        ListAgain(child.Item);
      else if (!child.HasChildren)  // may have one now
        ShellTreeView.SetHasChildren(child.Item, HasSubfolder(folder, now[next]));
      previous = child.Item;
      child = ShellTreeView.Facts(ShellTreeView.NextSibling(child.Item));
      ++next;
    }
  }
  for (PITEMID_CHILD c : now) CoTaskMemFree(c);
  ShellTreeView.SetHasChildren(item, !now.empty());
  folder->Release();
}

bool TAddFolderDialog::SelectFolder(PCIDLIST_ABSOLUTE folder) {
  HTREEITEM item = ShellTreeView.Root();
  while (item) {
    TNode* node = NodeOf(item);
    if (ILIsEqual(node->Folder, folder)) {
      ShellTreeView.Select(item);
      return true;
    }
    OpenBranch(item);
    HTREEITEM child = ShellTreeView.FirstChild(item);
    while (child && !ILIsEqual(NodeOf(child)->Folder, folder) &&
           !ILIsParent(NodeOf(child)->Folder, folder, FALSE))
      child = ShellTreeView.NextSibling(child);
    item = child;
  }
  return false;
}

void TAddFolderDialog::SelectNearest(PCIDLIST_ABSOLUTE folder) {
  HTREEITEM nearest = nullptr;
  for (HTREEITEM item = ShellTreeView.Root(); item;) {
    nearest = item;
    if (ILIsEqual(NodeOf(item)->Folder, folder)) break;
    HTREEITEM child = ShellTreeView.Expanded(item) ? ShellTreeView.FirstChild(item) : nullptr;
    while (child && !ILIsEqual(NodeOf(child)->Folder, folder) &&
           !ILIsParent(NodeOf(child)->Folder, folder, FALSE))
      child = ShellTreeView.NextSibling(child);
    item = child;
  }
  if (nearest) ShellTreeView.Select(nearest);
}

bool TAddFolderDialog::StartAt(const std::wstring& path) {
  PIDLIST_ABSOLUTE parsed = nullptr;
  if (path.empty() || FAILED(SHParseDisplayName(path.c_str(), nullptr, &parsed, 0, nullptr)))
    return false;
  const TItemList folder(parsed);
  return GoTo(folder.get());
}

bool TAddFolderDialog::GoTo(PCIDLIST_ABSOLUTE folder) {
  if (SelectFolder(folder)) return true;
  SelectNearest(folder);  // a hidden folder: the nearest one shown above it
  return false;
}

void TAddFolderDialog::ShellTreeViewSelectionChange(HTREEITEM item) {
  TNode* node = NodeOf(item);
  shownPath_ = node ? FileSystemPath(node->Folder) : std::wstring();
  PathEdit.SetTextW(shownPath_);
  PathEdit.ShowEnd();  // the folder's own name in view
}

TMessageResult TAddFolderDialog::ShellTreeViewKeyDown(WORD key) {
  if (key != VK_F5) return NotHandled;
  ListAgain();
  return LRESULT{0};
}

void TAddFolderDialog::FormShow() {
  SelectedPath.clear();
  SelectedFolder = {};
  ListAgain();
  ShellTreeViewSelectionChange(ShellTreeView.Selected());
}

bool TAddFolderDialog::TakeTypedPath(TTypedFolder& typed) {
  typed = ParseTypedFolder(PathEdit.TextW());
  if (typed.Refusal.empty()) return true;
  MessageBoxW(Handle(), typed.Refusal.c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONWARNING);
  PathEdit.SetFocus();
  PathEdit.SelectAll();
  return false;
}

void TAddFolderDialog::PathEditEnter() {
  TTypedFolder typed;
  if (!TakeTypedPath(typed)) return;
  // The tree shows the folder (and its path as the disk spells it); one it
  // leaves out (a hidden folder) stays typed in the field.
  if (typed.Folder) SelectFolder(typed.Folder.get());
  OkButton.SetFocus();  // Enter again takes it
}

void TAddFolderDialog::ChoosePath(const std::wstring& path) {
  // A folder whose path the program can't hold exactly (nor its short
  // form) gives no path, and the main window adds nothing.
  SelectedFolder.Utf8 = platform::ToUtf8(path);
  SelectedPath = platform::StorableFolderPath(SelectedFolder);
}

void TAddFolderDialog::ChooseFolder(PCIDLIST_ABSOLUTE folder) {
  const std::wstring path = FileSystemPath(folder);
  if (!path.empty())
    ChoosePath(path);
  else  // a shell folder that is no folder of the disk: its name, which the main window refuses
    SelectedPath = ToAnsi(DisplayName(folder));
}

void TAddFolderDialog::OkButtonClick() {
  SelectedPath.clear();
  SelectedFolder = {};
  // What the field holds, where the user typed it; else the tree's choice.
  const std::wstring text = PathEdit.TextW();
  if (!Trimmed(text).empty() && text != shownPath_) {
    TTypedFolder typed;
    if (!TakeTypedPath(typed)) return;  // the dialog stays open
    if (typed.Folder) {
      GoTo(typed.Folder.get());  // where the next showing starts
      ChooseFolder(typed.Folder.get());
    } else {
      ChoosePath(typed.Path);
    }
  } else if (TNode* node = NodeOf(ShellTreeView.Selected())) {
    ChooseFolder(node->Folder);
  }
  ModalResult(kMrOk);
}

void TAddFolderDialog::CancelButtonClick() { ModalResult(kMrCancel); }

}  // namespace ui
