#include "ui/AddFolder.h"

#include "platform/PathRules.h"
#include "platform/Platform.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>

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

}  // namespace

TAddFolderDialog::TAddFolderDialog() = default;

TAddFolderDialog::~TAddFolderDialog() {
  Destroy();
  for (auto& node : nodes_) ILFree(node->Folder);
}

bool TAddFolderDialog::Create(HINSTANCE instance, HWND owner) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the shell's objects need it
  TFormParams p;
  p.ClassName = "TAddFolderDialog";
  p.Caption = "Выбор папки";
  p.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  p.ExStyle = WS_EX_DLGMODALFRAME;
  p.Left = 438;
  p.Top = 169;
  p.Width = 291;
  p.Height = 306;
  p.ClientSize = true;
  p.Owner = owner;
  if (!CreateForm(instance, p)) return false;

  ShellTreeView.Create(*this, 8, 8, 274, 249,
                       TVS_HASBUTTONS | TVS_HASLINES | TVS_DISABLEDRAGDROP);
  OkButton.Create(*this, 8, 270, 75, 25, "Добавить");
  CancelButton.Create(*this, 92, 270, 75, 25, "Отмена");
  Bind(OnShow, &TAddFolderDialog::FormShow);
  Bind(OkButton.OnClick, &TAddFolderDialog::OkButtonClick);
  Bind(CancelButton.OnClick, &TAddFolderDialog::CancelButtonClick);
  Bind(ShellTreeView.OnExpanding, &TAddFolderDialog::ShellTreeViewExpanding);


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
                                    const std::wstring& name, bool hasChildren) {
  nodes_.push_back(std::make_unique<TNode>());
  TNode* node = nodes_.back().get();
  node->Folder = folder;
  return ShellTreeView.Add(parent, name, ShellIcon(folder, 0), ShellIcon(folder, SHGFI_OPENICON),
                           reinterpret_cast<LPARAM>(node), hasChildren);
}

TAddFolderDialog::TNode* TAddFolderDialog::NodeOf(HTREEITEM item) const {
  return reinterpret_cast<TNode*>(ShellTreeView.Data(item));
}

void TAddFolderDialog::LoadChildren(HTREEITEM item) {
  TNode* node = NodeOf(item);
  if (!node) return;
  // Each opening lists the subfolders again: those made or removed since
  // the last one show as they are now.
  if (node->Loaded) ShellTreeView.ForgetChildren(item);
  node->Loaded = true;
  IShellFolder* folder = BindFolder(node->Folder);
  if (!folder) {
    ShellTreeView.SetHasChildren(item, false);
    return;
  }
  std::vector<PITEMID_CHILD> children;
  IEnumIDList* list = nullptr;
  // Folders only; without SHCONTF_INCLUDEHIDDEN hidden ones are left out.
  if (folder->EnumObjects(Handle(), SHCONTF_FOLDERS, &list) == S_OK && list) {
    PITEMID_CHILD child = nullptr;
    while (list->Next(1, &child, nullptr) == S_OK) children.push_back(child);
    list->Release();
  }
  std::stable_sort(children.begin(), children.end(), [folder](PITEMID_CHILD a, PITEMID_CHILD b) {
    return static_cast<short>(HRESULT_CODE(folder->CompareIDs(0, a, b))) < 0;
  });
  for (PITEMID_CHILD child : children) {
    SFGAOF attributes = SFGAO_HASSUBFOLDER | SFGAO_FOLDER;
    PCUITEMID_CHILD one = child;
    if (FAILED(folder->GetAttributesOf(1, &one, &attributes))) attributes = SFGAO_HASSUBFOLDER;
    std::wstring name;
    STRRET strret = {};
    if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &strret))) {
      wchar_t buffer[MAX_PATH] = {};
      if (SUCCEEDED(StrRetToBufW(&strret, child, buffer, MAX_PATH))) name = buffer;
    }
    AddNode(item, ILCombine(node->Folder, child), name,
            (attributes & SFGAO_HASSUBFOLDER) != 0);
    CoTaskMemFree(child);
  }
  if (children.empty()) ShellTreeView.SetHasChildren(item, false);
  folder->Release();
}

void TAddFolderDialog::ShellTreeViewExpanding(HTREEITEM item) { LoadChildren(item); }

bool TAddFolderDialog::SelectFolder(PCIDLIST_ABSOLUTE folder) {
  HTREEITEM item = ShellTreeView.Root();
  while (item) {
    TNode* node = NodeOf(item);
    if (ILIsEqual(node->Folder, folder)) {
      ShellTreeView.Select(item);
      return true;
    }
    ShellTreeView.Expand(item);
    HTREEITEM child = ShellTreeView.FirstChild(item);
    while (child && !ILIsEqual(NodeOf(child)->Folder, folder) &&
           !ILIsParent(NodeOf(child)->Folder, folder, FALSE))
      child = ShellTreeView.NextSibling(child);
    item = child;
  }
  return false;
}

void TAddFolderDialog::FormShow() {
  SelectedPath.clear();
  SelectedFolder = {};
}

void TAddFolderDialog::OkButtonClick() {
  SelectedPath.clear();
  SelectedFolder = {};
  if (TNode* node = NodeOf(ShellTreeView.Selected())) {
    // A path of any length (a folder deep down has more than MAX_PATH).
    std::wstring path(platform::kMaxPathLength + 1, L'\0');
    // A folder whose path the program can't hold exactly (nor its short
    // form) gives no path, and the main window adds nothing; a shell folder
    // that is no folder of the disk gives its name, which it refuses too.
    if (SHGetPathFromIDListEx(node->Folder, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT) &&
        path[0]) {
      SelectedFolder.Utf8 = platform::ToUtf8(path.c_str());
      SelectedPath = platform::StorableFolderPath(SelectedFolder);
    } else {
      SelectedPath = ToAnsi(DisplayName(node->Folder));
    }
  }
  ModalResult(kMrOk);
}

void TAddFolderDialog::CancelButtonClick() { ModalResult(kMrCancel); }

}  // namespace ui
