// The folder list: adding folders through the picker (answered from the
// test), the picker itself, and Remove.
#include <shlobj.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/NamedFiles.h"
#include "tests/ui/MainFixture.h"
#include "ui/AddFolder.h"
#include "ui/layer/MessageLoop.h"

namespace {

using ui::FromAnsi;
using ui::Widen;

std::wstring DisplayNameOf(PCIDLIST_ABSOLUTE folder) {
  SHFILEINFOW info = {};
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(folder), 0, &info, sizeof(info),
                 SHGFI_PIDL | SHGFI_DISPLAYNAME);
  return info.szDisplayName;
}

class FolderListTest : public MainWindowTest {
 protected:
  // Clicks Add and answers the picker: selects target (nullptr: leaves the
  // tree's selection as it is), runs check on the open dialog, then presses
  // OK or Cancel. Returns false when the picker did not come.
  // press: kMrOk, kMrCancel, or kMrNone when check closes the dialog itself.
  bool Pick(PCIDLIST_ABSOLUTE target, int press,
            const std::function<void(ui::TAddFolderDialog&, HWND)>& check = nullptr) {
    bool found = true;
    uitest::TModalAnswer answer(L"TAddFolderDialog", Widen("Выбор папки"), [&](HWND dialog) {
      ui::TAddFolderDialog& picker = *form->AddFolderDialog();
      if (target) found = picker.SelectFolder(target);
      if (check) check(picker, dialog);
      if (press != ui::kMrNone)
        uitest::Click(dialog, press == ui::kMrOk ? picker.OkButton.Id() : picker.CancelButton.Id());
    });
    form->AddButton.Click();
    return answer.Wait() && found;
  }

  std::vector<std::string> List() const { return form->Folders(); }
  bool StartEnabled() const { return IsWindowEnabled(form->StartButton.Handle()) != FALSE; }
};

TEST_F(FolderListTest, PickerAsFirstShownConfirmsTheDesktop) {
  EXPECT_EQ(form->AddFolderDialog(), nullptr);  // made on first use
  bool checked = false;
  ASSERT_TRUE(Pick(nullptr, ui::kMrOk, [&](ui::TAddFolderDialog& picker, HWND dialog) {
    checked = true;
    EXPECT_FALSE(IsWindowEnabled(form->Handle()));  // modal
    EXPECT_EQ(uitest::ClassOf(dialog), L"TAddFolderDialog");
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), form->Handle());
    RECT outer, client;
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &client);
    EXPECT_EQ(outer.left, 438);
    EXPECT_EQ(outer.top, 169);
    EXPECT_EQ(client.right, 291);
    EXPECT_EQ(client.bottom, 335);  // grown by the path field
    LONG style = GetWindowLongW(dialog, GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

    struct TCase {
      const ui::TControl* Control;
      int Left, Top, Width, Height;
      const char* Text;
    };
    wchar_t desktopPath[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktopPath)));
    const std::string shownPath = ui::Narrow(desktopPath);  // the selected folder's
    const TCase cases[] = {{&picker.ShellTreeView, 8, 8, 274, 249, ""},
                           {&picker.PathEdit, 8, 265, 274, 21, shownPath.c_str()},
                           {&picker.OkButton, 8, 299, 75, 25, "Добавить"},
                           {&picker.CancelButton, 92, 299, 75, 25, "Отмена"}};
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Text);
      RECT r = uitest::ChildBounds(c.Control->Handle());
      EXPECT_EQ(r.left, c.Left);
      EXPECT_EQ(r.top, c.Top);
      EXPECT_EQ(r.right - r.left, c.Width);
      EXPECT_EQ(r.bottom - r.top, c.Height);
      EXPECT_EQ(c.Control->Text(), c.Text);
    }
    // Tab order, and neither button is the default one.
    EXPECT_EQ(uitest::Children(dialog),
              (std::vector<HWND>{picker.ShellTreeView.Handle(), picker.PathEdit.Handle(),
                                 picker.OkButton.Handle(), picker.CancelButton.Handle()}));
    for (const ui::TButton* button : {&picker.OkButton, &picker.CancelButton})
      EXPECT_EQ(GetWindowLongW(button->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);

    HWND tree = picker.ShellTreeView.Handle();
    LONG treeStyle = GetWindowLongW(tree, GWL_STYLE);
    EXPECT_FALSE(treeStyle & TVS_LINESATROOT);
    EXPECT_TRUE(treeStyle & TVS_HASBUTTONS);
    EXPECT_EQ(TreeView_GetIndent(tree), 19u);
    EXPECT_NE(TreeView_GetImageList(tree, TVSIL_NORMAL), nullptr);  // the shell's icons

    // The desktop alone at the root, expanded one level and selected.
    HTREEITEM root = picker.ShellTreeView.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(picker.ShellTreeView.NextSibling(root), nullptr);
    uitest::TItemList desktop = uitest::SpecialFolder(CSIDL_DESKTOP);
    EXPECT_EQ(picker.ShellTreeView.ItemText(root), DisplayNameOf(desktop.get()));
    EXPECT_EQ(picker.ShellTreeView.Selected(), root);
    EXPECT_TRUE(picker.ShellTreeView.Expanded(root));
    HTREEITEM child = picker.ShellTreeView.FirstChild(root);
    ASSERT_NE(child, nullptr);
    // The computer node is among the desktop's children; nothing below the
    // first level is loaded yet.
    uitest::TItemList computer = uitest::SpecialFolder(CSIDL_DRIVES);
    bool sawComputer = false;
    for (; child; child = picker.ShellTreeView.NextSibling(child)) {
      if (picker.ShellTreeView.ItemText(child) == DisplayNameOf(computer.get())) sawComputer = true;
      EXPECT_EQ(picker.ShellTreeView.FirstChild(child), nullptr);
    }
    EXPECT_TRUE(sawComputer);
  }));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  EXPECT_FALSE(form->AddFolderDialog()->Visible());

  wchar_t desktopPath[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktopPath)));
  EXPECT_EQ(form->AddFolderDialog()->SelectedPath, ui::ToAnsi(desktopPath));
  EXPECT_EQ(List(), std::vector<std::string>{ui::ToAnsi(desktopPath) + "\\"});
  EXPECT_TRUE(StartEnabled());
}

TEST_F(FolderListTest, AddingFolders) {
  TTempTree tree;
  tree.MakeFolder("Photos/Summer");
  std::string photos = tree.Path("Photos");
  std::string summer = tree.Path("Photos/Summer");
  uitest::TItemList photosItem = uitest::ParsePath(FromAnsi(photos));
  uitest::TItemList summerItem = uitest::ParsePath(FromAnsi(summer));
  uitest::TItemList driveItem = uitest::ParsePath(L"C:\\");
  uitest::TItemList computerItem = uitest::SpecialFolder(CSIDL_DRIVES);
  ASSERT_TRUE(photosItem && summerItem && driveItem && computerItem);
  std::string computerName = ui::ToAnsi(DisplayNameOf(computerItem.get()));
  // A folder whose name the code page lacks goes in by its short name; one
  // whose path is too long to hold even so adds nothing.
  const std::string base = photos.substr(0, photos.rfind('\\') + 1);
  const std::wstring cafeWide = FromAnsi(base) + L"Caf\u00e9";
  ASSERT_TRUE(CreateDirectoryW(cafeWide.c_str(), nullptr));
  const std::string cafe = base + namedfiles::ShortName(base, "Café");
  ASSERT_NE(cafe, base);
  std::wstring deepWide = FromAnsi(base);
  wchar_t shortDeep[1024] = {};
  while (GetShortPathNameW(deepWide.c_str(), shortDeep, 1024) <= 130) {
    deepWide += L"\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\\";  // łłłłłłłłłł
    ASSERT_TRUE(CreateDirectoryW(deepWide.c_str(), nullptr));
  }
  uitest::TItemList cafeItem = uitest::ParsePath(cafeWide);
  uitest::TItemList deepItem = uitest::ParsePath(deepWide);
  ASSERT_TRUE(cafeItem && deepItem);

  struct TCase {
    const char* What;
    PCIDLIST_ABSOLUTE Target;
    int Press;
    std::string SelectedPath;
    std::vector<std::string> List;
  };
  const TCase cases[] = {
      {"a folder gets its backslash", photosItem.get(), ui::kMrOk, photos, {photos + "\\"}},
      {"the same folder again adds nothing", photosItem.get(), ui::kMrOk, photos, {photos + "\\"}},
      {"a drive's root keeps its one backslash", driveItem.get(), ui::kMrOk, "C:\\",
       {"C:\\", photos + "\\"}},
      {"a folder inside a listed one is listed after it", summerItem.get(), ui::kMrOk, summer,
       {"C:\\", photos + "\\", summer + "\\"}},
      {"a virtual folder adds nothing", computerItem.get(), ui::kMrOk, computerName,
       {"C:\\", photos + "\\", summer + "\\"}},
      {"Cancel adds nothing and leaves no path", photosItem.get(), ui::kMrCancel, "",
       {"C:\\", photos + "\\", summer + "\\"}},
      {"a name outside the code page goes in by its short form", cafeItem.get(), ui::kMrOk, cafe,
       {"C:\\", cafe + "\\", photos + "\\", summer + "\\"}},
      {"a path too long to hold even so adds nothing", deepItem.get(), ui::kMrOk, "",
       {"C:\\", cafe + "\\", photos + "\\", summer + "\\"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(Pick(c.Target, c.Press, [&](ui::TAddFolderDialog& picker, HWND) {
      EXPECT_EQ(picker.SelectedPath, "");  // emptied each time it is shown
    }));
    EXPECT_EQ(form->AddFolderDialog()->SelectedPath, c.SelectedPath);
    EXPECT_EQ(List(), c.List);
    EXPECT_TRUE(StartEnabled());
  }
}

TEST_F(FolderListTest, PickerKeepsItsTreeAndSelection) {
  TTempTree tree;
  tree.MakeFolder("Photos");
  std::string photos = tree.Path("Photos");
  uitest::TItemList photosItem = uitest::ParsePath(FromAnsi(photos));
  ASSERT_TRUE(Pick(photosItem.get(), ui::kMrCancel));
  ui::TAddFolderDialog* picker = form->AddFolderDialog();
  RECT placed;
  GetWindowRect(picker->Handle(), &placed);
  SetWindowPos(picker->Handle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(Pick(nullptr, ui::kMrOk, [&](ui::TAddFolderDialog& again, HWND dialog) {
    EXPECT_EQ(&again, picker);  // the same dialog
    EXPECT_EQ(again.ShellTreeView.ItemText(again.ShellTreeView.Selected()), L"Photos");
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, 300);  // where the user left it
    EXPECT_EQ(r.top, 200);
  }));
  EXPECT_EQ(List(), std::vector<std::string>{photos + "\\"});
}

// Each showing lists the open branches anew: a folder made since the
// picker last showed its parent is there, one removed is gone, and one made
// inside a folder that had none can be opened. So does a branch closed and
// opened again, and F5, while the picker is open.
TEST_F(FolderListTest, PickerListsSubfoldersAgainEachTimeItOpens) {
  TTempTree tree;
  tree.MakeFolder("Photos");
  tree.MakeFolder("Gone");
  uitest::TItemList photosItem = uitest::ParsePath(FromAnsi(tree.Path("Photos")));
  ASSERT_TRUE(Pick(photosItem.get(), ui::kMrCancel, [&](ui::TAddFolderDialog& picker, HWND) {
    // Photos opened has no subfolder to show: it loses its button.
    const HTREEITEM photos = picker.ShellTreeView.Selected();
    picker.ShellTreeView.Expand(photos);
    EXPECT_EQ(picker.ShellTreeView.FirstChild(photos), nullptr);
    TVITEMW item{};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = photos;
    ASSERT_TRUE(TreeView_GetItem(picker.ShellTreeView.Handle(), &item));
    EXPECT_EQ(item.cChildren, 0);
  }));
  tree.MakeFolder("Later");
  tree.MakeFolder("Photos/2024");
  ASSERT_TRUE(RemoveDirectoryA(tree.Path("Gone").c_str()));
  auto names = [](ui::TTreeView& view, HTREEITEM parent) {
    std::set<std::wstring> found;
    for (HTREEITEM c = view.FirstChild(parent); c; c = view.NextSibling(c)) found.insert(view.ItemText(c));
    return found;
  };
  ASSERT_TRUE(Pick(nullptr, ui::kMrCancel, [&](ui::TAddFolderDialog& picker, HWND) {
    ui::TTreeView& view = picker.ShellTreeView;
    const HTREEITEM photos = view.Selected();
    EXPECT_EQ(view.ItemText(photos), L"Photos");  // where it was closed
    const HTREEITEM parent = view.Parent(photos);
    EXPECT_TRUE(view.Expanded(parent));
    EXPECT_EQ(names(view, parent), (std::set<std::wstring>{L"Later", L"Photos"}));
    // Photos now opens, onto its new subfolder.
    view.Expand(photos);
    EXPECT_EQ(names(view, photos), std::set<std::wstring>{L"2024"});

    // While the picker is open: a branch closed and opened again with the
    // keys, as the user does, and F5.
    tree.MakeFolder("Keys");
    view.Select(parent);
    for (const WPARAM key : {VK_LEFT, VK_RIGHT}) {
      SendMessageW(view.Handle(), WM_KEYDOWN, key, 0);
      SendMessageW(view.Handle(), WM_KEYUP, key, 0);
    }
    EXPECT_TRUE(view.Expanded(parent));
    EXPECT_EQ(names(view, parent), (std::set<std::wstring>{L"Keys", L"Later", L"Photos"}));
    tree.MakeFolder("Refreshed");
    SendMessageW(view.Handle(), WM_KEYDOWN, VK_F5, 0);
    SendMessageW(view.Handle(), WM_KEYUP, VK_F5, 0);
    const HTREEITEM again = view.Selected();
    EXPECT_EQ(names(view, again), (std::set<std::wstring>{L"Keys", L"Later", L"Photos", L"Refreshed"}));
  }));

  // The folder it was closed at removed since: it opens at the one above
  // (not at the one beside it).
  tree.MakeFolder("Photos/2025");
  uitest::TItemList yearItem = uitest::ParsePath(FromAnsi(tree.Path("Photos/2024")));
  ASSERT_TRUE(Pick(yearItem.get(), ui::kMrCancel));
  ASSERT_TRUE(RemoveDirectoryA(tree.Path("Photos/2024").c_str()));
  ASSERT_TRUE(Pick(nullptr, ui::kMrCancel, [&](ui::TAddFolderDialog& picker, HWND) {
    ui::TTreeView& view = picker.ShellTreeView;
    EXPECT_EQ(view.ItemText(view.Selected()), L"Photos");
    EXPECT_EQ(names(view, view.Selected()), std::set<std::wstring>{L"2025"});
    EXPECT_EQ(picker.PathEdit.TextW(), FromAnsi(tree.Path("Photos")));
  }));
}

// A path typed or pasted into the field is taken, by the names as the disk
// spells them; one that names no folder is refused with a word, and the
// picker stays open with the field's text selected.
TEST_F(FolderListTest, PickerTakesATypedPath) {
  TTempTree tree;
  tree.MakeFolder("Photos/Summer");
  tree.File("Photos/notes.txt", "x");
  const std::string photos = tree.Path("Photos");
  const std::string summer = tree.Path("Photos/Summer");
  const std::wstring photosWide = FromAnsi(photos);
  std::wstring lower = photosWide + L"\\Summer";
  CharLowerW(lower.data());
  std::wstring slashed = photosWide + L"/Summer/../Summer/";
  const struct {
    const char* What;
    std::wstring Typed;
    const wchar_t* Refusal;  // nullptr: taken
    std::vector<std::string> List;
  } cases[] = {
      {"pasted in quotes, with spaces around", L"  \"" + photosWide + L"\"\r\n", nullptr, {photos + "\\"}},
      {"in other letters' case: as the disk spells it", lower, nullptr, {photos + "\\", summer + "\\"}},
      {"with slashes and ..: once only", slashed, nullptr, {photos + "\\", summer + "\\"}},
      {"a drive alone: its root", L"C:", nullptr, {"C:\\", photos + "\\", summer + "\\"}},
      {"a file", FromAnsi(tree.Path("Photos/notes.txt")), L"это файл, а не папка",
       {"C:\\", photos + "\\", summer + "\\"}},
      {"no such folder", photosWide + L"\\Nowhere", L"Папки «" , {"C:\\", photos + "\\", summer + "\\"}},
      {"not from a drive letter", L"Photos", L"не путь к папке на диске",
       {"C:\\", photos + "\\", summer + "\\"}},
      {"a network path", L"\\\\server\\share", L"не путь к папке на диске",
       {"C:\\", photos + "\\", summer + "\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(Pick(nullptr, ui::kMrNone, [&](ui::TAddFolderDialog& picker, HWND) {
      picker.PathEdit.SetTextW(c.Typed);
      if (!c.Refusal) {
        picker.OkButton.Click();
        EXPECT_EQ(picker.PendingModalResult(), ui::kMrOk);
        return;
      }
      uitest::TMessageBoxAnswer refused(Widen("Сверкол"), IDOK, 5000);
      picker.OkButton.Click();
      const uitest::TMessageBoxSeen& seen = refused.Wait();
      ASSERT_TRUE(seen.Shown);
      EXPECT_NE(seen.Text.find(c.Refusal), std::wstring::npos) << ui::Narrow(seen.Text);
      EXPECT_EQ(seen.Owner, picker.Handle());
      EXPECT_EQ(picker.PendingModalResult(), ui::kMrNone);  // still open
      EXPECT_EQ(GetFocus(), picker.PathEdit.Handle());
      picker.CancelButton.Click();
    }));
    EXPECT_EQ(List(), c.List);
  }

  // Enter in the field takes the tree there and the focus to the button:
  // a second Enter adds the folder.
  form->FoldersListBox.Clear();
  ASSERT_TRUE(Pick(nullptr, ui::kMrNone, [&](ui::TAddFolderDialog& picker, HWND) {
    picker.PathEdit.SetFocus();
    picker.PathEdit.SetTextW(lower);
    for (const UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP})
      PostMessageW(picker.PathEdit.Handle(), message, VK_RETURN, message == WM_KEYUP ? 0xC0000001 : 1);
    ui::ProcessPendingMessages();
    EXPECT_EQ(picker.ShellTreeView.ItemText(picker.ShellTreeView.Selected()), L"Summer");
    EXPECT_EQ(picker.PathEdit.TextW(), FromAnsi(summer));
    EXPECT_EQ(picker.PendingModalResult(), ui::kMrNone);
    EXPECT_EQ(GetFocus(), picker.OkButton.Handle());
    PostMessageW(picker.OkButton.Handle(), WM_KEYDOWN, VK_RETURN, 1);
    ui::ProcessPendingMessages();
    EXPECT_EQ(picker.PendingModalResult(), ui::kMrOk);
    if (picker.PendingModalResult() == ui::kMrNone) picker.CancelButton.Click();
  }));
  EXPECT_EQ(List(), std::vector<std::string>{summer + "\\"});
  // The next showing starts there.
  ASSERT_TRUE(Pick(nullptr, ui::kMrCancel, [&](ui::TAddFolderDialog& picker, HWND) {
    EXPECT_EQ(picker.ShellTreeView.ItemText(picker.ShellTreeView.Selected()), L"Summer");
    EXPECT_EQ(picker.PathEdit.TextW(), FromAnsi(summer));
  }));
}

TEST_F(FolderListTest, VirtualFolderWithAnEmptyListKeepsStartDisabled) {
  uitest::TItemList computerItem = uitest::SpecialFolder(CSIDL_DRIVES);
  ASSERT_TRUE(Pick(computerItem.get(), ui::kMrOk));
  EXPECT_TRUE(List().empty());
  EXPECT_FALSE(StartEnabled());
}

TEST_F(FolderListTest, EscAndEnterInThePicker) {
  TTempTree tree;
  tree.MakeFolder("Photos");
  std::string photos = tree.Path("Photos");
  uitest::TItemList photosItem = uitest::ParsePath(FromAnsi(photos));
  auto press = [](HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    ui::ProcessPendingMessages();
  };
  ASSERT_TRUE(Pick(photosItem.get(), ui::kMrNone, [&](ui::TAddFolderDialog& picker, HWND) {
    picker.ShellTreeView.SetFocus();
    press(picker.ShellTreeView.Handle(), VK_ESCAPE);
    EXPECT_EQ(picker.PendingModalResult(), ui::kMrNone);  // Esc does nothing
    press(picker.ShellTreeView.Handle(), VK_RETURN);
    EXPECT_EQ(picker.PendingModalResult(), ui::kMrNone);  // no default button
    picker.OkButton.SetFocus();
    press(picker.OkButton.Handle(), VK_RETURN);
    EXPECT_EQ(picker.PendingModalResult(), ui::kMrOk);  // Enter on OK confirms
    if (picker.PendingModalResult() == ui::kMrNone) picker.CancelButton.Click();
  }));
  EXPECT_EQ(List(), std::vector<std::string>{photos + "\\"});
}

TEST_F(FolderListTest, RightClickSelects) {
  ASSERT_TRUE(Pick(nullptr, ui::kMrCancel, [&](ui::TAddFolderDialog& picker, HWND) {
    HWND tree = picker.ShellTreeView.Handle();
    HTREEITEM root = picker.ShellTreeView.Root();
    HTREEITEM child = picker.ShellTreeView.FirstChild(root);
    ASSERT_NE(child, nullptr);
    RECT item;
    ASSERT_TRUE(TreeView_GetItemRect(tree, child, &item, TRUE));
    POINT at = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    // The release queued first: the tree waits for it while it handles
    // the press.
    PostMessageW(tree, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    ui::ProcessPendingMessages();
    EXPECT_EQ(picker.ShellTreeView.Selected(), child);
  }));
}

TEST_F(FolderListTest, Remove) {
  TTempTree tree;
  tree.MakeFolder("A");
  tree.MakeFolder("B");
  std::string a = tree.Path("A"), b = tree.Path("B");
  ASSERT_TRUE(Pick(uitest::ParsePath(FromAnsi(b)).get(), ui::kMrOk));
  ASSERT_TRUE(Pick(uitest::ParsePath(FromAnsi(a)).get(), ui::kMrOk));
  ASSERT_EQ(List(), (std::vector<std::string>{a + "\\", b + "\\"}));  // sorted

  form->FoldersListBox.SetItemIndex(-1);
  form->RemoveButton.Click();  // nothing selected: nothing happens
  EXPECT_EQ(List().size(), 2u);

  form->FoldersListBox.SetItemIndex(0);
  form->RemoveButton.Click();
  EXPECT_EQ(List(), std::vector<std::string>{b + "\\"});
  EXPECT_TRUE(StartEnabled());

  form->FoldersListBox.SetItemIndex(0);
  form->RemoveButton.Click();
  EXPECT_TRUE(List().empty());
  EXPECT_FALSE(StartEnabled());  // the last one gone
}

}  // namespace
