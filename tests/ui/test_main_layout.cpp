// The main window as start-up shows it, the help window and the about box.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/MainFixture.h"
#include "ui/FiltersDialog.h"
#include "ui/AddFolder.h"
#include "ui/layer/MessageLoop.h"
#include "ui/Maker.h"

namespace {

using ui::Widen;

// The parts of a font that the checks compare. A control that returns no font leaves the empty
// name and zeros, so a check against a real face or height fails instead of crashing.
struct TFontSeen {
  std::wstring Face;
  LONG Height = 0;
  LONG Weight = 0;
  BYTE CharSet = 0;
};

// Asks the control itself with WM_GETFONT and reads the font's description back through
// GetObjectW. The font stays the control's, so it is not deleted here.
TFontSeen FontOf(HWND control) {
  TFontSeen seen;
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW lf = {};
  if (font && GetObjectW(font, sizeof(lf), &lf)) {
    seen.Face = lf.lfFaceName;
    seen.Height = lf.lfHeight;
    seen.Weight = lf.lfWeight;
    seen.CharSet = lf.lfCharSet;
  }
  return seen;
}

// Measures text as the control would draw it. A fresh device context holds the system font, so the
// control's own is selected for the measuring and the old one put back before the context is
// released.
SIZE TextExtent(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

TEST_F(MainWindowTest, FrameTitleSizeAndPlace) {
  HWND hwnd = form->Handle();
  EXPECT_EQ(uitest::WindowText(hwnd), Widen("Сверкол"));
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_THICKFRAME);

  RECT r;
  GetWindowRect(hwnd, &r);
  // GetWindowRect gives the outer size, so 744 x 290 includes the frame and the title bar.
  EXPECT_EQ(r.right - r.left, 744);
  EXPECT_EQ(r.bottom - r.top, 290);
  // The middle of the window against the middle of the primary screen; both are halved as whole
  // numbers, hence the one pixel of slack.
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  // Held at its size: the sizing limits are the size itself.
  MINMAXINFO info = {};
  // Sent by hand with a zeroed structure, so limits that read 744 x 290 must have been written
  // while the window handled the message.
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 744);
  EXPECT_EQ(info.ptMinTrackSize.y, 290);
  EXPECT_EQ(info.ptMaxTrackSize.x, 744);
  EXPECT_EQ(info.ptMaxTrackSize.y, 290);

  EXPECT_NE(GetClassLongPtrW(hwnd, GCLP_HICON), 0);

  // The cream background, where no control covers it.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetDC(hwnd);
  // The first point lies below the folder list, which ends at 24 + 198 = 222, and left of the
  // result button at 466. The second lies above the buttons, whose tops start at 23.
  EXPECT_EQ(GetPixel(dc, 300, 250), RGB(255, 251, 240));
  EXPECT_EQ(GetPixel(dc, 630, 10), RGB(255, 251, 240));
  ReleaseDC(hwnd, dc);
}

// Checks each control against one row of a table: parent, place, size, caption, check mark and
// font. The two status labels have their own test, as their size depends on their text.
TEST_F(MainWindowTest, ControlsAsLaidOut) {
  struct TCase {
    const ui::TControl* Control;
    const ui::TControl* Parent;  // nullptr: the window itself
    // Left and Top count from the parent. CheckBox1 at 7, 18 inside the group at 465, 75 therefore
    // stands at 472, 93 in the window.
    int Left, Top, Width, Height;
    const char* Text;
    int Checked;  // -1: not a check box
    bool Bold;
  };
  const TCase cases[] = {
      {&form->Label1, nullptr, 8, 4, 189, 13, "Список папок для сканированя", -1, true},
      {&form->FoldersListBox, nullptr, 8, 24, 448, 198, "", -1, false},
      {&form->AddButton, nullptr, 463, 23, 75, 25, "Добавить", -1, false},
      {&form->RemoveButton, nullptr, 549, 23, 75, 25, "Удалить", -1, false},
      {&form->ScanSubfoldersCheckBox, nullptr, 465, 54, 140, 17, "Сканировать подпапки", 1, false},
      {&form->DoubleIndicationsBox, nullptr, 465, 75, 160, 86, "Признаки дубликата", -1, false},
      {&form->CheckBox1, &form->DoubleIndicationsBox, 7, 18, 108, 17, "Одинаковое имя", 1, false},
      {&form->CheckBox2, &form->DoubleIndicationsBox, 7, 40, 130, 17, "Одинаковый размер", 1, false},
      {&form->CheckBox3, &form->DoubleIndicationsBox, 7, 63, 151, 17, "Одинаковое содержимое", 0, false},
      {&form->FiltersButton, nullptr, 633, 81, 100, 25, "Фильтры…", -1, false},
      {&form->FiltersLine, nullptr, 633, 112, 100, 13, "Без фильтров", -1, false},
      {&form->StartButton, nullptr, 466, 167, 158, 25, "Начать сканирование", -1, false},
      {&form->AboutButton, nullptr, 466, 198, 86, 20, "О программе", -1, false},
      {&form->HelpButton, nullptr, 559, 198, 65, 20, "Справка", -1, false},
      {&form->ResultButton, nullptr, 466, 225, 159, 23, "Смотреть результат", -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    HWND hwnd = c.Control->Handle();
    // Stops the test here, as the checks below would otherwise ask a window that does not exist.
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetParent(hwnd), c.Parent ? c.Parent->Handle() : form->Handle());
    RECT r = uitest::ChildBounds(hwnd);
    EXPECT_EQ(r.left, c.Left);
    EXPECT_EQ(r.top, c.Top);
    EXPECT_EQ(r.right - r.left, c.Width);
    EXPECT_EQ(r.bottom - r.top, c.Height);
    // The table holds captions as the user reads them, so the control's text goes through
    // ShownText before it is compared; the Alt letters have a test of their own.
    EXPECT_EQ(uitest::ShownText(c.Control->Text()), c.Text);
    // -1 skips the question; 0 and 1 are both real expectations, so an unchecked box is verified
    // too.
    if (c.Checked >= 0) {
      EXPECT_EQ(SendMessageW(hwnd, BM_GETCHECK, 0, 0), c.Checked ? BST_CHECKED : BST_UNCHECKED);
    }
    TFontSeen font = FontOf(hwnd);
    EXPECT_EQ(font.Face, L"MS Sans Serif");
    // A negative height is the height of the characters; a positive one would mean the whole cell
    // with its inner leading.
    EXPECT_EQ(font.Height, -11);
    EXPECT_EQ(font.Weight, c.Bold ? FW_BOLD : FW_NORMAL);
    EXPECT_TRUE(IsWindowVisible(hwnd));
  }
  // With no folder listed there is nothing to scan, so Start begins disabled. Its Tag is 0 while
  // idle and 1 while a scan runs.
  EXPECT_FALSE(IsWindowEnabled(form->StartButton.Handle()));
  EXPECT_EQ(form->StartButton.Tag, 0);
  EXPECT_FALSE(form->Scanning());
  EXPECT_EQ(form->FoldersListBox.Count(), 0);
  EXPECT_EQ(SendMessageW(form->FoldersListBox.Handle(), LB_GETITEMHEIGHT, 0, 0), 13);
  // The button type is a number in the low bits of the style, not a set of flags, and
  // BS_PUSHBUTTON is 0. Hence the mask and the comparison: testing a bit would prove nothing, and
  // a default button would fail here.
  for (const ui::TControl* button : {&form->AddButton, &form->RemoveButton, &form->FiltersButton, &form->StartButton,
                                      &form->AboutButton, &form->HelpButton, &form->ResultButton})
    EXPECT_EQ(GetWindowLongW(button->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(MainWindowTest, StatusLabelsAtStartUp) {
  struct TCase {
    const ui::TLabel* Label;
    std::string_view Text;
    int Left;
    // CLR_INVALID, in the version's row, has bits beyond the 24 that RGB can set, so it can't be
    // mistaken for a real colour.
    COLORREF Color;
  };
  const TCase cases[] = {
      {&form->OperationName, ui::kMakerWeb, 9, RGB(0, 0, 255)},
      {&form->ProgressStaus, "Версия 01.2005", 167, CLR_INVALID},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    HWND hwnd = c.Label->Handle();
    EXPECT_EQ(c.Label->Text(), c.Text);
    RECT r = uitest::ChildBounds(hwnd);
    EXPECT_EQ(r.left, c.Left);
    EXPECT_EQ(r.top, 232);
    // Sized to its text in its own bold font.
    SIZE extent = TextExtent(hwnd, Widen(c.Text));
    // Compared with a measured extent, not a fixed number, because the width of the text depends
    // on the font the system really supplies.
    EXPECT_EQ(r.right - r.left, extent.cx);
    EXPECT_EQ(r.bottom - r.top, extent.cy);
    TFontSeen font = FontOf(hwnd);
    EXPECT_EQ(font.Face, L"MS Sans Serif");
    EXPECT_EQ(font.Weight, FW_BOLD);
    EXPECT_EQ(c.Label->TextColor(), c.Color);
  }
  // The web address does not run into the version.
  EXPECT_LT(form->OperationName.Left() + form->OperationName.Width(), form->ProgressStaus.Left());
}

// Compares whole lists of child windows, so a missing, extra or swapped control fails. The
// creation order matters because the dialog functions of Windows follow it when Tab is pressed.
TEST_F(MainWindowTest, TabOrderFollowsTheTable) {
  std::vector<HWND> expected = {
      form->Label1.Handle(),        form->FoldersListBox.Handle(),
      form->AddButton.Handle(),     form->RemoveButton.Handle(),
      form->ScanSubfoldersCheckBox.Handle(), form->DoubleIndicationsBox.Handle(),
      form->FiltersButton.Handle(), form->FiltersLine.Handle(),
      form->StartButton.Handle(),   form->AboutButton.Handle(),
      form->HelpButton.Handle(),    form->ResultButton.Handle(),
      form->OperationName.Handle(), form->ProgressStaus.Handle()};
  // Fourteen direct children. The three check boxes are missing here because they belong to the
  // group, and are compared separately below.
  EXPECT_EQ(uitest::Children(form->Handle()), expected);
  std::vector<HWND> group = {form->CheckBox1.Handle(), form->CheckBox2.Handle(),
                             form->CheckBox3.Handle()};
  EXPECT_EQ(uitest::Children(form->DoubleIndicationsBox.Handle()), group);

  // Activated, the window has its first control focused (activation sent
  // here: other test programs sharing the display may hold the foreground).
  SendMessageW(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  // Label1 comes first in the order but can't take the focus, so the folder list gets it.
  EXPECT_EQ(GetFocus(), form->FoldersListBox.Handle());

  // Tab walks the enabled controls in that order, into the group and out.
  form->StartButton.SetEnabled(true);
  std::vector<HWND> walk;
  HWND at = form->FoldersListBox.Handle();
  // Twelve steps record the twelve stops, and the step after the last must lead back to the list.
  // That shows both that the walk wraps and that no further stop hides behind the last one.
  for (int i = 0; i < 12; ++i) {
    walk.push_back(at);
    // Disabled controls are passed over, which is why Start was enabled first. The function goes
    // into a child's own children when that child has WS_EX_CONTROLPARENT, so the group needs that
    // style for its check boxes to turn up.
    at = GetNextDlgTabItem(form->Handle(), at, FALSE);
  }
  std::vector<HWND> tabs = {
      form->FoldersListBox.Handle(), form->AddButton.Handle(), form->RemoveButton.Handle(),
      form->ScanSubfoldersCheckBox.Handle(), form->CheckBox1.Handle(), form->CheckBox2.Handle(),
      form->CheckBox3.Handle(), form->FiltersButton.Handle(), form->StartButton.Handle(),
      form->AboutButton.Handle(), form->HelpButton.Handle(), form->ResultButton.Handle()};
  EXPECT_EQ(walk, tabs);
  EXPECT_EQ(at, form->FoldersListBox.Handle());
}

// Every label, button and check box of the window has a letter that Alt
// reaches it with, no two the same; Alt and the letter does what a click
// does (a label's and the group's take the focus to the control they name).
TEST_F(MainWindowTest, EveryControlHasALetterOfItsOwn) {
  // The folder list has no caption to carry a letter; it is reached through the letter of Label1.
  const ui::TControl* controls[] = {
      &form->Label1,       &form->AddButton,  &form->RemoveButton, &form->ScanSubfoldersCheckBox,
      &form->DoubleIndicationsBox, &form->CheckBox1, &form->CheckBox2, &form->CheckBox3,
      &form->FiltersButton, &form->StartButton,  &form->AboutButton, &form->HelpButton,  &form->ResultButton};
  // Keyed by the capital letter, so д and Д count as the same one; the value is the caption that
  // holds it, for the failure message.
  std::map<std::wstring, std::string> taken;
  for (const ui::TControl* control : controls) {
    SCOPED_TRACE(control->Text());
    const wchar_t letter = uitest::MnemonicOf(control->TextW());
    ASSERT_NE(letter, 0) << "no letter";
    std::wstring upper(1, letter);
    // Changes the one character in place, Cyrillic included, without depending on the C locale.
    CharUpperW(upper.data());
    // emplace leaves an existing entry alone: when the letter is taken, added is false and at
    // points to the control that had it first.
    const auto [at, added] = taken.emplace(upper, control->Text());
    EXPECT_TRUE(added) << "the letter of " << at->second;
  }

  TTempTree tree;
  tree.File("a.txt", "1");
  // Check gets the key press as a function, so each case can prepare its state before it and look
  // at the result after it. Cases that open a modal window need this, as their press does not
  // return until that window is closed.
  struct TCase {
    wchar_t Letter;
    std::function<void(const std::function<void()>& press)> Check;
  };
  // The focus elsewhere first, then on the control named.
  auto focuses = [this](const ui::TControl* to) {
    // Moves the focus away first, to Add when the list is the target and to the list otherwise;
    // without that the check could pass with the letter doing nothing.
    return [this, to](const std::function<void()>& press) {
      (to == &form->FoldersListBox ? static_cast<ui::TControl&>(form->AddButton) : form->FoldersListBox).SetFocus();
      press();
      EXPECT_EQ(GetFocus(), to->Handle());
    };
  };
  // Compares with the state before the press, so it works from either state: ж takes CheckBox3
  // from off to on, and Ж right after it takes it back to off.
  auto toggles = [](const ui::TCheckBox* box) {
    return [box](const std::function<void()>& press) {
      const bool was = box->Checked();
      press();
      EXPECT_NE(box->Checked(), was);
      EXPECT_EQ(GetFocus(), box->Handle());
    };
  };
  auto opens = [](const wchar_t* className, std::function<void(HWND)> close) {
    return [className, close](const std::function<void()>& press) {
      // Set up before the press: the modal window runs its own message loop inside press(), so
      // something must already be waiting to close it.
      uitest::TModalAnswer answer(className, L"", close, 5000);
      press();
      EXPECT_TRUE(answer.Wait()) << "no window came";
    };
  };
  const TCase cases[] = {
      {L'а', focuses(&form->FoldersListBox)},
      {L'б', focuses(&form->CheckBox1)},
      {L'п', toggles(&form->ScanSubfoldersCheckBox)},
      {L'и', toggles(&form->CheckBox1)},
      {L'м', toggles(&form->CheckBox2)},
      {L'ж', toggles(&form->CheckBox3)},
      {L'Ж', toggles(&form->CheckBox3)},  // with Shift too
      {L'д', opens(L"TAddFolderDialog", [&](HWND dialog) {
         // The dialog is asked for its button when it is open, not when the table is built.
         uitest::Click(dialog, form->AddFolderDialog()->CancelButton.Id());
       })},
      {L'Д', opens(L"TAddFolderDialog", [&](HWND dialog) {
         uitest::Click(dialog, form->AddFolderDialog()->CancelButton.Id());
       })},
      {L'ф', opens(L"TFiltersDialog", [&](HWND dialog) {
         uitest::Click(dialog, form->FiltersDialog()->CancelButton.Id());
       })},
      {L'р', opens(L"TResultForm", [](HWND result) { PostMessageW(result, WM_CLOSE, 0, 0); })},
      {L'о', [](const std::function<void()>& press) {
         uitest::TMessageBoxAnswer about(L"О программе", IDOK);
         press();
         EXPECT_TRUE(about.Wait().Shown);
       }},
      {L'с', [&](const std::function<void()>& press) {
         press();
         EXPECT_TRUE(help->Visible());
         // The help window is not modal and would stay open through the cases that follow.
         help->Hide();
       }},
      {L'у', [&](const std::function<void()>& press) {
         form->FoldersListBox.Insert(0, ui::FromAnsi(tree.Root() + "\\"));
         // The row is selected before the press so that Remove has one to take out.
         form->FoldersListBox.SetItemIndex(0);
         press();
         EXPECT_EQ(form->FoldersListBox.Count(), 0);
       }},
      {L'н', [&](const std::function<void()>& press) {
         form->FoldersListBox.Insert(0, ui::FromAnsi(tree.Root() + "\\"));
         // The folder went straight into the list box without the Add button, and a disabled Start
         // would ignore its letter.
         form->StartButton.SetEnabled(true);
         press();
         // So small a scan may be over before press() returns, with Scanning() false again, so the
         // table it filled is looked at instead.
         EXPECT_TRUE(FolderTable.size() > 1) << "no scan started";
         // The scan must have ended before the tree and the window it works with go away at the
         // end of the test.
         EXPECT_TRUE(uitest::PumpUntil([&] { return !form->Scanning(); }, 60000));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ui::Narrow(std::wstring(1, c.Letter)));
    c.Check([&] {
      // As the keyboard sends Alt and a letter to the focused control.
      HWND focus = GetFocus();
      // After a dialog has closed, the focus may be nowhere or in another top-level window; the
      // keys then go to the folder list, so that they still reach this window.
      if (!focus || GetAncestor(focus, GA_ROOT) != form->Handle()) focus = form->FoldersListBox.Handle();
      // Repeat count 1 in the low bits and bit 29, which says that Alt is held down.
      const LPARAM alt = 1 | (1 << 29);
      // Posted, not sent: a sent message would go straight to the control and skip the message
      // loop, where letters are matched to controls.
      PostMessageW(focus, WM_SYSKEYDOWN, VK_MENU, alt);
      // WM_SYSCHAR carries the character itself, so Cyrillic letters of either case work whatever
      // the keyboard layout.
      PostMessageW(focus, WM_SYSCHAR, c.Letter, alt);
      // Bits 30 and 31 are set as in any key release: the key was down before and is now going up.
      PostMessageW(focus, WM_KEYUP, VK_MENU, 0xC0000001);
      ui::ProcessPendingMessages();  // through the window's keyboard handling
    });
  }
}

// Reads the resources of the running test program itself, so it must be linked with the same icon
// and version resources as the application.
TEST_F(MainWindowTest, IconAndVersionResources) {
  HMODULE self = GetModuleHandleW(nullptr);
  // The icon: one 32 x 32 picture in 16 colours.
  HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
#pragma pack(push, 2)
  // The directory's header followed by its first entry, which is enough as Count must be 1. Packed
  // to 2 bytes, Bytes lies at offset 14 and Id at 18, as in the resource; default alignment would
  // move them to 16 and 20.
  struct TIconDirectory {
    WORD Reserved, Type, Count;
    BYTE Width, Height, Colors, Reserved2;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
  };
#pragma pack(pop)
  const auto* icons = static_cast<const TIconDirectory*>(LockResource(LoadResource(self, group)));
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(icons->Count, 1);
  EXPECT_EQ(icons->Width, 32);
  EXPECT_EQ(icons->Height, 32);
  EXPECT_EQ(icons->Colors, 16);
  EXPECT_EQ(icons->BitCount, 4);

  // The version, with its Russian texts intact (version.dll's functions,
  // looked up, as the test links no import library for them).
  HMODULE version = LoadLibraryW(L"version.dll");
  ASSERT_NE(version, nullptr);
  // The cast goes through void* because compilers may warn about a direct cast between unlike
  // function types. A function not found comes back null and is caught by the check below the
  // three look-ups.
  auto GetFileVersionInfoSizeW = reinterpret_cast<DWORD(WINAPI*)(LPCWSTR, DWORD*)>(
      reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoSizeW")));
  auto GetFileVersionInfoW = reinterpret_cast<BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, void*)>(
      reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoW")));
  auto VerQueryValueW = reinterpret_cast<BOOL(WINAPI*)(const void*, LPCWSTR, void**, UINT*)>(
      reinterpret_cast<void*>(GetProcAddress(version, "VerQueryValueW")));
  ASSERT_TRUE(GetFileVersionInfoSizeW && GetFileVersionInfoW && VerQueryValueW);
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(self, path, MAX_PATH);
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  // VerQueryValueW returns pointers into this block, so it has to outlive every use of them below.
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
  // Returns a copy of the named text, or an empty one when the name is missing, so that a missing
  // entry shows up as a failed comparison.
  auto value = [&](const wchar_t* name) {
    wchar_t* text = nullptr;
    UINT length = 0;
    // The block is named by language and code page in hexadecimal: 0419 is Russian and 04B0 is
    // 1200, Unicode.
    std::wstring key = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length))
      return std::wstring();
    return std::wstring(text);
  };
  EXPECT_EQ(value(L"ProductName"), Widen("Сверкол"));
  EXPECT_EQ(value(L"ProductVersion"), L"01.2005");
  EXPECT_EQ(value(L"CompanyName"), Widen("Команда разработчиков Сверкол"));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first: 1 in the high word and 2005 in the low one make version
  // 1.2005.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2005, 1));
}

TEST_F(MainWindowTest, AboutBox) {
  // Has to be waiting before the click, as Click() does not return until the box is closed.
  uitest::TMessageBoxAnswer answer(L"О программе", IDOK);
  form->AboutButton.Click();
  const uitest::TMessageBoxSeen& seen = answer.Wait();
  ASSERT_TRUE(seen.Shown);
  EXPECT_EQ(seen.Owner, form->Handle());
  // Compared to the letter: lone \r as line breaks, and the spaces before them and at the end
  // belong to the text.
  EXPECT_EQ(seen.Text, Widen("Сверкол 01.2005\r\rКоманда разработчиков Сверкол \r"
                             "team@sverkol.example \rwww.sverkol.example "));
  EXPECT_FALSE(seen.HasIcon);
  EXPECT_EQ(seen.Buttons.size(), 1u);  // OK alone
  // The box disables its owner while it is open; the main window must be usable again afterwards.
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
}

TEST_F(MainWindowTest, HelpWindow) {
  HWND hwnd = help->Handle();
  EXPECT_FALSE(IsWindowVisible(hwnd));  // made hidden
  EXPECT_EQ(uitest::WindowText(hwnd), Widen("Справка"));
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_MAXIMIZEBOX);
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 631);
  EXPECT_EQ(r.bottom - r.top, 466);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  form->HelpButton.Click();
  EXPECT_TRUE(IsWindowVisible(hwnd));

  HWND text = help->HelpText.Handle();
  RECT client, box;
  GetClientRect(hwnd, &client);
  box = uitest::ChildBounds(text);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  // The text fills the client area exactly, with no margin on any side.
  EXPECT_EQ(box.right, client.right);
  EXPECT_EQ(box.bottom, client.bottom);
  LONG textStyle = GetWindowLongW(text, GWL_STYLE);
  EXPECT_TRUE(textStyle & ES_MULTILINE);
  EXPECT_TRUE(textStyle & ES_READONLY);
  EXPECT_TRUE(textStyle & WS_VSCROLL);
  EXPECT_FALSE(textStyle & ES_AUTOHSCROLL);  // long lines wrap
  TFontSeen font = FontOf(text);
  EXPECT_EQ(font.Face, L"Arial");
  EXPECT_EQ(font.Height, -15);
  EXPECT_EQ(font.CharSet, RUSSIAN_CHARSET);

  // The spaces at the ends of lines and the doubled ones are part of the expected text; trimming
  // them breaks the comparison.
  const char* lines[] = {
      "  Данная программа предназначена для поиска дублирующихся файлов и обработки ",
      "результатов поиска.",
      "",
      "  Перед началом поиска необходимо сформировать список папок для сканирования, а ",
      "так же указать, необходимо ли сканировать подпапки выбранных папок и указать ",
      "признаки, по которым файлы будут распознаваться как дубли.",
      "",
      "  Признаки дублирования применяются программой с условием ‘И’.  Например, ",
      "указаны следующие признаки дублирования: ‘Одинаковое имя’, ‘Одинаковый размер’. ",
      " В этом случае одинаковыми будут считаться  те файлы, у которых одновременно ",
      "совпадают имя и размер. ",
      "",
      "  Просмотреть результат после завершения сканирования можно нажав кнопку ",
      "‘Смотреть результат’. После нажатия кнопки откроется новое окно, в котором можно ",
      "производить просмотр и обработку результата сканирования. Если вы хотите ",
      "продолжить работу со списком дублирующихся файлов позже вы можете сохранить ",
      "результат в файл и открыть его позже.",
      "",
  };
  const char* makers[] = {
      "",
      "Команда разработчиков Сверкол",
      "",
      "team@sverkol.example",
      "",
      "www.sverkol.example",
      "forum.sverkol.example",
  };
  std::string first, last;
  // Here each line is followed by a line break, while each of the makers' lines is preceded by
  // one. The whole text therefore ends with the last address and no break after it.
  for (const char* line : lines) first += std::string(line) + "\r\n";
  for (const char* line : makers) last += "\r\n" + std::string(line);
  // These lines first, the makers' last, and between them what the window
  // and its result window do since: each part by its heading, and the
  // rules by their names in the result window's menu.
  const std::string shown = help->HelpText.Text();
  // Both ends must match before the middle is cut out, as its place and length come from theirs:
  // with 1000 characters in all, 600 first and 150 last, it is the 250 from position 600.
  ASSERT_TRUE(shown.starts_with(first)) << shown;
  ASSERT_TRUE(shown.ends_with(last)) << shown;
  const std::string added = shown.substr(first.size(), shown.size() - first.size() - last.size());
  for (const char* topic : {"  Фильтры.", "  Выделение.", "  Правила выделения.", "  Последняя копия.", "  Итог.",
                            "  Жёсткие ссылки.", "‘Заменить жёсткими ссылками’", "в поле под деревом",
                            "Esc закрывает окно результата", "‘Нет’"})
    EXPECT_NE(added.find(topic), std::string::npos) << topic;
  // The names are read from the menu, not written out here, so renaming a rule there without
  // changing the help fails this test.
  HMENU rules = ui::ResultForm->SelectMenu.Handle();
  for (const int rule : {ui::TResultForm::kAllButFirst, ui::TResultForm::kInFocusedFolder,
                         ui::TResultForm::kInFolder, ui::TResultForm::kKeepFolder}) {
    wchar_t item[128] = {};
    GetMenuStringW(rules, static_cast<UINT>(rule), item, 128, MF_BYCOMMAND);
    // The quotes are part of what is searched for, so the same words in running text do not count
    // as naming the rule.
    const std::string name = "‘" + uitest::ShownText(ui::Narrow(item)) + "’";
    EXPECT_NE(added.find(name), std::string::npos) << name;
  }

  // Read-only: typing changes nothing.
  SendMessageW(text, WM_CHAR, L'x', 0);
  EXPECT_EQ(help->HelpText.Text(), shown);

  // The close box only hides it; Help shows it again, in front.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  // By default WM_CLOSE destroys a window; this one must survive it, so that Help can show the
  // same window again.
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // (In front of the main window: other test programs sharing the display
  // may hold the foreground.)
  auto inFront = [&] {
    // Climbs the stacking order from the main window, one window higher at a time, until it meets
    // the help window or runs out at the top.
    for (HWND above = GetWindow(form->Handle(), GW_HWNDPREV); above;
         above = GetWindow(above, GW_HWNDPREV))
      if (above == hwnd) return true;
    return false;
  };
  // With the main window raised first, finding the help window above it must be the work of the
  // click.
  BringWindowToTop(form->Handle());
  form->HelpButton.Click();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(inFront());
  // Help while it is already open brings it to the front again.
  BringWindowToTop(form->Handle());
  // Without this the last check could pass with the click doing nothing. It also requires that the
  // main window does not own the help window, as Windows keeps an owned window above its owner.
  ASSERT_FALSE(inFront());
  form->HelpButton.Click();
  EXPECT_TRUE(inFront());
  help->Hide();
}

}  // namespace
