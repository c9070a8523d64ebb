// The window layer's own faults, which the program's windows would hide:
// a control's message handed to another control of the form (they are made
// alike and sit side by side), a handler's "not handled" swallowed instead
// of reaching the default procedure, an object found for a window that is
// not ours.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/support/WindowDriver.h"
#include "ui/layer/Controls.h"
#include "ui/layer/Grid.h"
#include "ui/layer/Window.h"

namespace {

// Two of each kind, one check box inside a group box; every handler notes
// what it was called for.
class TLayerForm : public ui::TWindow {
 public:
  bool Create() {
    ui::TFormParams p;
    p.ClassName = "TLayerTestForm";
    p.Caption = "Layer";
    p.Width = 420;
    p.Height = 300;
    if (!CreateForm(GetModuleHandleW(nullptr), p)) return false;
    First.Create(*this, 8, 8, 75, 25, "First");
    Second.Create(*this, 90, 8, 75, 25, "Second");
    Group.Create(*this, 8, 40, 160, 60, "Group");
    Inside.Create(Group, 7, 18, 100, 17, "Inside", false);
    List.Create(*this, 8, 110, 160, 80, 13);
    Left.Create(*this, 180, 8, 220, 100, 17);
    Right.Create(*this, 180, 120, 220, 100, 17);
    for (ui::TGrid* grid : {&Left, &Right}) {
      grid->AddColumn(L"A", 80);
      grid->AddColumn(L"B", 80);
    }
    Bind(First.OnClick, &TLayerForm::FirstClick);
    Bind(Second.OnClick, &TLayerForm::SecondClick);
    Bind(Inside.OnClick, &TLayerForm::InsideClick);
    Bind(List.OnSelectionChange, &TLayerForm::ListSelectionChange);
    Bind(Left.OnColumnClick, &TLayerForm::LeftColumnClick);
    Bind(Right.OnColumnClick, &TLayerForm::RightColumnClick);
    return true;
  }

  ui::TButton First, Second;
  ui::TGroupBox Group;
  ui::TCheckBox Inside;
  ui::TListBox List;
  ui::TGrid Left, Right;
  std::vector<std::string> Seen;

  void FirstClick() { Seen.push_back(Name() + "First"); }
  void SecondClick() { Seen.push_back(Name() + "Second"); }
  void InsideClick() { Seen.push_back(Name() + "Inside"); }
  void ListSelectionChange() { Seen.push_back(Name() + "List"); }
  void LeftColumnClick(int column) { Seen.push_back(Name() + "Left " + std::to_string(column)); }
  void RightColumnClick(int column) { Seen.push_back(Name() + "Right " + std::to_string(column)); }

  std::string Prefix;  // tells the forms apart in Seen

 private:
  std::string Name() const { return Prefix; }
};

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    for (auto* form : {&one, &other}) {
      *form = std::make_unique<TLayerForm>();
      ASSERT_TRUE((*form)->Create());
    }
    other->Prefix = "other ";
    one->Show();
    uitest::Pump(20);
  }

  // A control's command to a form, as a control of any form with any id.
  static void SendCommand(const TLayerForm& to, HWND from, int id, WORD code) {
    SendMessageW(to.Handle(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(from));
  }
  // The notification a list sends its form, as a control of any form.
  static LRESULT SendNotify(const TLayerForm& to, HWND from, UINT_PTR id, UINT code, int column) {
    NMLISTVIEW notify{};
    notify.hdr = {from, id, code};
    notify.iItem = -1;
    notify.iSubItem = column;
    return SendMessageW(to.Handle(), WM_NOTIFY, id, reinterpret_cast<LPARAM>(&notify));
  }
  // A click on a grid's column header, as the user's.
  static void ClickHeader(const ui::TGrid& grid, int column) {
    HWND header = ListView_GetHeader(grid.Handle());
    RECT r{};
    Header_GetItemRect(header, column, &r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
  }

  std::unique_ptr<TLayerForm> one, other;
};

TEST_F(WindowLayer, AControlsMessageReachesItsOwnHandlerAndNoOther) {
  TLayerForm& f = *one;
  const struct {
    const char* What;
    std::function<void()> Act;
    std::vector<std::string> Seen;
  } cases[] = {
      {"a click on the first button", [&] { f.First.Click(); }, {"First"}},
      {"a click on the second button", [&] { f.Second.Click(); }, {"Second"}},
      {"a check box inside a group box", [&] { f.Inside.Click(); }, {"Inside"}},
      {"the list box's selection change",
       [&] { SendCommand(f, f.List.Handle(), f.List.Id(), LBN_SELCHANGE); }, {"List"}},
      {"a list box code it raises no event for",
       [&] { SendCommand(f, f.List.Handle(), f.List.Id(), LBN_DBLCLK); }, {}},
      {"a click on the second column of the lower grid", [&] { ClickHeader(f.Right, 1); },
       {"Right 1"}},
      {"a click on the first column of the upper grid", [&] { ClickHeader(f.Left, 0); },
       {"Left 0"}},
      // The sender's handle decides, not the id it gives.
      {"a notification from the lower grid with the upper one's id",
       [&] { SendNotify(f, f.Right.Handle(), f.Left.Id(), LVN_COLUMNCLICK, 0); }, {"Right 0"}},
      {"a command from the second button with the first one's id",
       [&] { SendCommand(f, f.Second.Handle(), f.First.Id(), BN_CLICKED); }, {"Second"}},
      // Another form's controls (made with the same ids) answer to their own
      // form only.
      {"another form's button named to this form",
       [&] { SendCommand(f, other->First.Handle(), other->First.Id(), BN_CLICKED); }, {}},
      {"another form's grid named to this form",
       [&] { SendNotify(f, other->Left.Handle(), other->Left.Id(), LVN_COLUMNCLICK, 1); }, {}},
      {"a command of no control (a menu's) with a button's id",
       [&] { SendCommand(f, nullptr, f.First.Id(), 0); }, {}},
  };
  for (const auto& c : cases) {
    f.Seen.clear();
    other->Seen.clear();
    c.Act();
    uitest::Pump(10);
    EXPECT_EQ(f.Seen, c.Seen) << c.What;
    EXPECT_TRUE(other->Seen.empty()) << c.What;
  }
}

TEST_F(WindowLayer, AContextMenuOpensWhereItWasAskedFor) {
  TLayerForm& f = *one;
  std::vector<std::pair<std::string, POINT>> asked;
  const std::pair<std::string, ui::TGrid*> grids[] = {{"Left", &f.Left}, {"Right", &f.Right}};
  for (const auto& [name, grid] : grids)
    grid->OnContextMenu.Bind([&asked, name = name](POINT at) -> ui::TMessageResult {
      asked.push_back({name, at});
      return 0;
    });
  f.Right.SetRowCount(3);
  f.Right.SelectRun(1, 1);
  RECT row{};
  ListView_GetItemRect(f.Right.Handle(), 1, &row, LVIR_BOUNDS);
  POINT underRow = {row.left + 8, row.bottom};
  ClientToScreen(f.Right.Handle(), &underRow);

  auto ask = [&](HWND control, LPARAM at) {
    asked.clear();
    SendMessageW(f.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), at);
  };
  ask(f.Left.Handle(), MAKELPARAM(300, 200));  // the mouse's point, as it is
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "Left");
  EXPECT_EQ(asked[0].second.x, 300);
  EXPECT_EQ(asked[0].second.y, 200);
  ask(f.Right.Handle(), -1);  // the keyboard's: under the focused row
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "Right");
  EXPECT_EQ(asked[0].second.x, underRow.x);
  EXPECT_EQ(asked[0].second.y, underRow.y);
  ask(other->Left.Handle(), MAKELPARAM(300, 200));  // another form's grid
  EXPECT_TRUE(asked.empty());
}

// The grid keeps its selection itself; what the list's messages tell of
// the selection, and what they set, is the grid's.
TEST_F(WindowLayer, TheGridsSelectionIsWhatTheListsMessagesTell) {
  ui::TGrid& grid = one->Left;
  HWND list = grid.Handle();
  int changes = 0;
  grid.OnSelectionChange.Bind([&]() -> ui::TMessageResult {
    ++changes;
    return 0;
  });
  grid.SetRowCount(100);
  grid.SelectRows({3, 63, 64, 65, 99});
  uitest::Pump(10);
  EXPECT_EQ(changes, 1);  // once for the whole set
  auto walk = [list](UINT flags, int from) {
    std::vector<int> rows;
    for (int row = ListView_GetNextItem(list, from, flags); row >= 0;
         row = ListView_GetNextItem(list, row, flags))
      rows.push_back(row);
    return rows;
  };
  EXPECT_EQ(static_cast<int>(ListView_GetSelectedCount(list)), 5);
  EXPECT_EQ(walk(LVNI_SELECTED, -1), (std::vector<int>{3, 63, 64, 65, 99}));
  EXPECT_EQ(walk(LVNI_SELECTED, 63), (std::vector<int>{64, 65, 99}));
  EXPECT_EQ(walk(LVNI_SELECTED | LVNI_ABOVE, 99), (std::vector<int>{65, 64, 63, 3}));
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED | LVNI_FOCUSED), 3);  // the first is focused
  EXPECT_EQ(ListView_GetItemState(list, 64, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(ListView_GetItemState(list, 62, LVIS_SELECTED), 0u);
  EXPECT_EQ(ListView_GetItemState(list, 3, LVIS_SELECTED | LVIS_FOCUSED),
            static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(ListView_GetSelectionMark(list), 3);
  LVITEMW item{};
  item.mask = LVIF_STATE;
  item.iItem = 65;
  item.stateMask = LVIS_SELECTED;
  ASSERT_TRUE(ListView_GetItem(list, &item));
  EXPECT_EQ(item.state & LVIS_SELECTED, static_cast<UINT>(LVIS_SELECTED));

  // Set through the list: one row in or out, every row in or out.
  ListView_SetItemState(list, 5, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(list, 63, 0, LVIS_SELECTED);
  EXPECT_EQ(grid.SelectedRows(), (std::vector<int>{3, 5, 64, 65, 99}));
  ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(grid.SelectedCount(), 100);
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  EXPECT_EQ(grid.SelectedCount(), 0);
  int top = 0, bottom = 0;
  EXPECT_FALSE(grid.SelectedRun(top, bottom));

  // Fewer rows: those past the last leave the selection, and that is a change.
  grid.SelectRows({3, 63, 64, 65, 99});
  uitest::Pump(10);
  changes = 0;
  grid.SetRowCount(65);
  uitest::Pump(10);
  EXPECT_EQ(grid.SelectedRows(), (std::vector<int>{3, 63, 64}));
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(grid.SelectedRun(top, bottom));
  EXPECT_EQ(top, 3);
  EXPECT_EQ(bottom, 64);
  grid.SetRowCount(100);  // rows that come back come unselected
  EXPECT_EQ(grid.SelectedRows(), (std::vector<int>{3, 63, 64}));

  // Rows the list selects by itself (here through its own procedure, as
  // its code would) become the grid's selection, and the list's own is
  // emptied.
  const auto listProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(list, GCLP_WNDPROC));
  LVITEMW select{};
  select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  select.state = LVIS_SELECTED | LVIS_FOCUSED;
  CallWindowProcW(listProc, list, LVM_SETITEMSTATE, 7, reinterpret_cast<LPARAM>(&select));
  uitest::Pump(10);
  EXPECT_EQ(grid.SelectedRows(), (std::vector<int>{7}));
  EXPECT_EQ(grid.FocusedRow(), 7);
  EXPECT_EQ(CallWindowProcW(listProc, list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(WindowLayer, AHandlerThatDoesNotHandleItsMessageLeavesItToTheDefault) {
  // The default procedure destroys a window on WM_CLOSE.
  const struct {
    const char* What;
    std::function<void(TLayerForm&)> Bind;
    bool Destroyed;
  } closes[] = {
      {"nothing bound", [](TLayerForm&) {}, true},
      {"a handler that returns nothing",
       [](TLayerForm& f) { f.OnClose.Bind(&f, &TLayerForm::FirstClick); }, false},
      {"a handler that answers a result",
       [](TLayerForm& f) { f.OnClose.Bind([] { return ui::TMessageResult{0}; }); }, false},
      {"a handler that answers not handled",
       [](TLayerForm& f) {
         f.OnClose.Bind([&f]() -> ui::TMessageResult {
           f.Seen.push_back("closing");
           return ui::NotHandled;
         });
       },
       true},
  };
  for (const auto& c : closes) {
    TLayerForm form;
    ASSERT_TRUE(form.Create());
    c.Bind(form);
    HWND hwnd = form.Handle();
    form.Close();
    EXPECT_EQ(!IsWindow(hwnd), c.Destroyed) << c.What;
    EXPECT_EQ(form.Handle() == nullptr, c.Destroyed) << c.What;
  }

  // A message of the form's own: its handler's result, or the default's (0).
  constexpr UINT kAsk = WM_APP + 7;
  TLayerForm& f = *one;
  f.AppMessage(kAsk).Bind([] { return ui::TMessageResult{42}; });
  EXPECT_EQ(SendMessageW(f.Handle(), kAsk, 0, 0), 42);
  int asked = 0;
  f.AppMessage(kAsk).Bind([&]() -> ui::TMessageResult {
    ++asked;
    return ui::NotHandled;
  });
  EXPECT_EQ(SendMessageW(f.Handle(), kAsk, 0, 0), 0);
  EXPECT_EQ(asked, 1);
}

TEST_F(WindowLayer, FindsItsObjectsOnlyBehindItsOwnWindows) {
  TLayerForm& f = *one;
  EXPECT_EQ(ui::TWindow::FromHandle(f.Handle()), &f);
  EXPECT_EQ(ui::TWindow::FromHandle(other->Handle()), other.get());
  // A button keeps data of its own in its window's extra bytes.
  EXPECT_EQ(ui::TWindow::FromHandle(f.First.Handle()), nullptr);
  EXPECT_EQ(ui::TWindow::FromHandle(GetDesktopWindow()), nullptr);
  EXPECT_EQ(ui::TControl::FromHandle(f.First.Handle()), &f.First);
  EXPECT_EQ(ui::TControl::FromHandle(f.Handle()), nullptr);

  // A control object that goes before its window: the window no longer
  // finds it, its click reaches nothing, and the form lays out the others
  // only.
  auto late = std::make_unique<ui::TButton>();
  ASSERT_TRUE(late->Create(f, 8, 200, 75, 25, "Late"));
  late->OnClick.Bind([&]() -> ui::TMessageResult {
    f.Seen.push_back("late");
    return 0;
  });
  HWND lateWindow = late->Handle();
  late.reset();
  EXPECT_EQ(ui::TControl::FromHandle(lateWindow), nullptr);
  f.Seen.clear();
  SendMessageW(lateWindow, BM_CLICK, 0, 0);
  EXPECT_TRUE(f.Seen.empty());
  f.ChangeDpi(144, nullptr);
  EXPECT_EQ(f.Second.Width(), ui::ScaleForDpi(75, 144));
  f.ChangeDpi(96, nullptr);

  // A form whose window is gone is found no more.
  HWND gone = other->Handle();
  other->Destroy();
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(ui::TWindow::FromHandle(gone), nullptr);
}

}  // namespace
