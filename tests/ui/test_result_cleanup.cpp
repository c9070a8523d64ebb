// Cleaning up a result in the window: commands on any set of rows, the
// selection rules from the menus, the question before the last copy of a
// file goes, the summary of what the result holds, and the keyboard.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "engine/Selection.h"
#include "resultfile/ResultFile.h"
#include "tests/support/ScopedSeam.h"
#include "tests/ui/support/WindowDriver.h"
#include "tests/ui/test_result_fixture.h"
#include "ui/AddFolder.h"
#include "ui/Help.h"
#include "ui/Maker.h"
#include "ui/ResultActions.h"
#include "ui/SummaryText.h"

using namespace resulttest;

namespace {

std::vector<std::string> opened;
void RecordOpen(HWND, const std::wstring& path) {
  std::string ansi;
  EXPECT_TRUE(platform::ToAnsiExact(path, ansi));
  opened.push_back(ansi);
}

std::vector<std::wstring> recycled;  // what the shell's stand-in was handed

std::string pickedFolder;
std::wstring pickStart;  // where the picker was to start
bool PickRecorded(HWND, const std::wstring& start, platform::RealPath& folder) {
  pickStart = start;
  folder = Real(pickedFolder);
  return !pickedFolder.empty();
}

// Two groups found by content in a tree of two folders:
//   row 0 one\x.txt   group 1, 4 bytes, 2004
//   row 1 two\x.txt   group 1, 4 bytes, 2003
//   row 2 one\y.bin   group 2, 8 bytes
//   row 3 two\y.bin   group 2
//   row 4 two\deep\y.bin  group 2
// and one\z.txt, which has no copy and so no row.
class ResultCleanup : public ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    opened.clear();
    tree_.File("one\\x.txt", "xxxx");
    tree_.File("one\\y.bin", "yyyyyyyy");
    tree_.File("one\\z.txt", "zz");
    tree_.File("two\\x.txt", "xxxx");
    tree_.File("two\\y.bin", "yyyyyyyy");
    tree_.File("two\\deep\\y.bin", "yyyyyyyy");
    ASSERT_FALSE(RunScan({tree_.Root()}, {0, 0, 1}));
    Form().ShowResult();
    ASSERT_EQ(Paths(), All());
  }
  const TScopedSeam<decltype(ui::ShellOpenFunction)> open_{ui::ShellOpenFunction, RecordOpen};
  const TScopedSeam<decltype(ui::PickFolderFunction)> pick_{ui::PickFolderFunction, PickRecorded};
  std::vector<std::string> All() const {
    return {P("one\\x.txt"), P("two\\x.txt"), P("one\\y.bin"), P("two\\y.bin"),
            P("two\\deep\\y.bin")};
  }
  std::string P(const char* relative) const { return tree_.Path(relative); }
  static std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const TFileEntry& e : FileTable) paths.push_back(FileEntryPath(e));
    return paths;
  }
  // The rows as a person picks them: the first with a click, the others
  // with Ctrl+click.
  static void Pick(const std::vector<int>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) ClickRow(rows[i], i == 0 ? 0 : MK_CONTROL);
  }
  std::vector<std::string> Existing() const {
    std::vector<std::string> there;
    for (const std::string& path : All())
      if (std::filesystem::exists(path)) there.push_back(path);
    return there;
  }
  static std::wstring SummaryShown() { return Form().Summary.TextW(); }

  TTempTree tree_;
};

TEST_F(ResultCleanup, CommandsActOnThePickedRowsInTableOrder) {
  Pick({3, 0, 4});
  EXPECT_EQ(Form().SelectedRows(), (TRowSet{0, 3, 4}));
  Form().OpenClick();
  EXPECT_EQ(opened, (std::vector<std::string>{P("one\\x.txt"), P("two\\y.bin"), P("two\\deep\\y.bin")}));
  opened.clear();
  Form().OpenFolderClick();
  EXPECT_EQ(opened, (std::vector<std::string>{tree_.FolderPath("one"), tree_.FolderPath("two"),
                                              tree_.FolderPath("two\\deep")}));

  Pick({1, 3});
  Form().DeleteFromListClick();
  EXPECT_EQ(Paths(), (std::vector<std::string>{P("one\\x.txt"), P("one\\y.bin"), P("two\\deep\\y.bin")}));
  EXPECT_EQ(Existing(), All());  // the files stay
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));  // the row in the first one's place
}

// The program's question answered Yes: exactly the picked files go, every
// other file and row stays, and nothing else is asked (no group loses its
// last copy, and the shell asks nothing).
TEST_F(ResultCleanup, DeletingAPickedSetTakesExactlyThoseFiles) {
  Pick({1, 3});
  {
    DialogAnswer yes({DialogAnswer::Press(IDYES), DialogAnswer::Press(IDNO)}, 3000);
    Form().SpeedButton6.Click();
    EXPECT_FALSE(yes.Answered());
    ASSERT_EQ(yes.Seen().size(), 1u) << "one question";
    EXPECT_EQ(yes.Seen()[0].Caption, ui::Widen(ui::kProgramTitle));
    EXPECT_NE(yes.Seen()[0].AllTexts().find(L"Удалить в корзину 2 файла (12 байт)?"), std::wstring::npos)
        << ui::Narrow(yes.Seen()[0].AllTexts());
    EXPECT_EQ(yes.Seen()[0].AllTexts().find(L"не сравнивалось"), std::wstring::npos) << "found by content";
  }
  EXPECT_EQ(Existing(), (std::vector<std::string>{P("one\\x.txt"), P("one\\y.bin"), P("two\\deep\\y.bin")}));
  EXPECT_EQ(Paths(), Existing());
  EXPECT_TRUE(std::filesystem::exists(P("one\\z.txt")));
}

// The program's own question about the last copy, "Нет" first: it comes,
// after the question of every delete, exactly when a group would keep no
// row, and "Нет" leaves every file and row.
TEST_F(ResultCleanup, AsksBeforeTheLastCopyOfAGroupGoes) {
  // Where no last copy is asked about, the shell's stand-in does nothing:
  // the files stay, and the message after names them.
  const TScopedSeam<decltype(ui::RecyclePartFunction)> shell{
      ui::RecyclePartFunction, [](HWND, const std::wstring& list) {
        recycled.push_back(list);
        return false;
      }};
  recycled.clear();
  const struct {
    const char* What;
    std::vector<int> Rows;
    bool Asked;
    const wchar_t* Groups;  // how the question counts them
  } cases[] = {
      {"both rows of group 1", {0, 1}, true, L" 1 группе"},
      {"all of group 2 and one of group 1", {0, 2, 3, 4}, true, L" 1 группе"},
      {"every row", {0, 1, 2, 3, 4}, true, L" 2 группах"},
      {"a copy left in each group", {1, 3, 4}, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Pick(c.Rows);
    int defaultButton = 0;
    DialogAnswer answer({DialogAnswer::Press(IDYES), DialogAnswer::Answer([&](HWND box) {
                           for (const int id : {IDYES, IDNO, IDOK})
                             if ((GetWindowLongW(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                               defaultButton = id;
                           DialogAnswer::Press(c.Asked ? IDNO : IDOK)(box);
                         })});
    recycled.clear();
    Form().DeleteToRecyleClick();
    ASSERT_EQ(answer.Answered(), true);
    const TDialogSeen& seen = answer.Seen()[1];
    EXPECT_EQ(seen.Caption, ui::Widen(ui::kProgramTitle));
    if (c.Asked) {
      EXPECT_NE(seen.AllTexts().find(L"не останется ни одной копии"), std::wstring::npos) << ui::Narrow(seen.AllTexts());
      EXPECT_NE(seen.AllTexts().find(c.Groups), std::wstring::npos) << ui::Narrow(seen.AllTexts());
      EXPECT_EQ(defaultButton, IDNO);
      EXPECT_TRUE(recycled.empty()) << "nothing handed to the shell";
    } else {
      EXPECT_EQ(recycled.size(), 1u) << "handed to the shell with no last copy asked about";
      EXPECT_NE(seen.AllTexts().find(L"Не удалено файлов: 3."), std::wstring::npos) << ui::Narrow(seen.AllTexts());
      EXPECT_NE(seen.AllTexts().find(ui::Widen(RefusalText(TRefusal::ShellKept))), std::wstring::npos);
    }
    EXPECT_EQ(Existing(), All());
    EXPECT_EQ(Paths(), All());
  }

  // A group that has one row left in the table: its only row.
  Pick({1});
  Form().DeleteFromListClick();
  Pick({0});
  DialogAnswer no({DialogAnswer::Press(IDYES), DialogAnswer::Press(IDNO)});
  Form().DeleteToRecyleClick();
  ASSERT_TRUE(no.Answered());
  EXPECT_NE(no.Seen()[1].AllTexts().find(L"не останется ни одной копии"), std::wstring::npos);
  EXPECT_EQ(Existing(), All());
}

TEST_F(ResultCleanup, TheRulesSelectFromTheMenus) {
  // one\x.txt is newer than two\x.txt; group 2's times are all the same.
  const std::int32_t times[] = {DosTime(2004, 1, 1), DosTime(2003, 1, 1), DosTime(2005, 1, 1),
                                DosTime(2005, 1, 1), DosTime(2005, 1, 1)};
  for (int i = 0; i < 5; ++i) FileTable[static_cast<std::size_t>(i)].Time = times[i];
  const struct {
    int Command;
    std::string Picked;  // the folder a folder rule is given
    int Focus;           // the focused row for the rules of its folder
    TRowSet Selected;
  } cases[] = {
      {ui::TResultForm::kSelectAll, "", 0, {0, 1, 2, 3, 4}},
      {ui::TResultForm::kSelectNone, "", 0, {}},
      {ui::TResultForm::kAllButFirst, "", 0, {1, 3, 4}},
      {ui::TResultForm::kAllButOldest, "", 0, {0, 3, 4}},
      {ui::TResultForm::kAllButShortest, "", 0, {1, 3, 4}},  // ties: the first stays
      {ui::TResultForm::kInFolder, tree_.FolderPath("two"), 0, {1, 3, 4}},
      {ui::TResultForm::kKeepFolder, tree_.FolderPath("two\\deep"), 0, {2, 3}},
      {ui::TResultForm::kInFocusedFolder, "", 4, {4}},
      {ui::TResultForm::kKeepFocusedFolder, "", 4, {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    pickedFolder = c.Picked;
    ClickRow(c.Focus);
    Form().MenuClick(c.Command);
    EXPECT_EQ(Form().SelectedRows(), c.Selected);
  }
  // Invert works on what is selected; the context menu offers the rules too.
  Form().MenuClick(ui::TResultForm::kInvertSelection);
  EXPECT_EQ(Form().SelectedRows(), (TRowSet{0, 1, 4}));
  ASSERT_NE(Form().PopupMenu.Find(ui::TResultForm::kAllButNewest), nullptr);
  Form().PopupMenu.Find(ui::TResultForm::kAllButNewest)->Click();
  EXPECT_EQ(Form().SelectedRows(), (TRowSet{1, 3, 4}));
  // A picked folder that holds no row selects nothing; a cancelled pick
  // changes nothing.
  pickedFolder = tree_.FolderPath("elsewhere");
  Form().MenuClick(ui::TResultForm::kInFolder);
  EXPECT_EQ(Form().SelectedRows(), TRowSet{});
  Pick({2});
  pickedFolder.clear();
  Form().MenuClick(ui::TResultForm::kKeepFolder);
  EXPECT_EQ(Form().SelectedRows(), TRowSet{2});
}

TEST_F(ResultCleanup, TheSummaryTellsWhatIsAtStake) {
  const ui::TNumberStyle style = ui::UserNumberStyle();
  auto expect = [&](std::uint64_t groups, std::uint64_t rows, std::uint64_t free,
                    std::uint64_t selected, std::uint64_t selectedBytes) {
    return ui::SummaryText({groups, rows, free}, selected, selectedBytes, style);
  };
  // Group 1 frees 4 bytes, group 2 twice 8; the first row is selected.
  Pick({0});
  EXPECT_EQ(SummaryShown(), expect(2, 5, 20, 1, 4));
  EXPECT_EQ(SummaryShown().find(L"Групп: 2, файлов: 5, лишних: 20 байт; выделено: 1 ("), 0u);
  Pick({2, 3});
  EXPECT_EQ(SummaryShown(), expect(2, 5, 20, 2, 16));
  // The summary ends at the grid's right edge, right of the criteria.
  EXPECT_EQ(Form().Summary.Bounds().right, Form().DoublesList.Bounds().right);
  EXPECT_GE(Form().Summary.Bounds().left, Form().DoubleKeys.Bounds().right);

  Pick({4});
  Form().DeleteFromListClick();
  EXPECT_EQ(SummaryShown(), expect(2, 4, 12, 1, 8));  // the last row now, two\y.bin, is selected
  const std::string saved = tree_.Path("r.svk");
  ASSERT_TRUE(SaveResultFile(Real(saved)).Ok());
  FileTable.clear();
  Form().ShowResult();
  EXPECT_EQ(SummaryShown(), expect(0, 0, 0, 0, 0));
  ASSERT_TRUE(LoadResultFile(Real(saved)).Ok());
  Form().DoublesList.SelectRun(0, 0);
  Form().ShowResult();
  EXPECT_EQ(SummaryShown(), expect(2, 4, 12, 1, 4));  // sizes from the loaded rows' Size
}

// Files of 5 GiB count whole: the table's Size holds only their low 32 bits.
TEST_F(ResultCleanup, TheSummaryCountsWholeSizes) {
  TTempTree big;
  big.SparseFile("a.bin", 5ull << 30);
  big.SparseFile("b.bin", 5ull << 30);
  ASSERT_FALSE(RunScan({big.Root()}, {0, 1, 0}));
  Form().ShowResult();
  ASSERT_EQ(FileTable.size(), 2u);
  const ui::TNumberStyle style = ui::UserNumberStyle();
  // Found by size alone: the bytes are not called spare.
  EXPECT_EQ(SummaryShown(), ui::SummaryText({1, 2, 5ull << 30, false}, 1, 5ull << 30, style));
  EXPECT_NE(SummaryShown().find(L", не сравнено: 5" + style.Decimal + L"0 ГБ"),
            std::wstring::npos) << ui::Narrow(SummaryShown());
  EXPECT_EQ(SummaryShown().find(L"лишних"), std::wstring::npos);
}

// The folder rules' picker is the result window's own: "Выбрать" on its
// button, and it starts at the focused row's folder.
TEST_F(ResultCleanup, TheFolderRulesPickerStartsAtTheFocusedRowsFolder) {
  const TScopedSeam<decltype(ui::PickFolderFunction)> real{ui::PickFolderFunction,
                                                           ui::PickFolderWithPicker};
  const struct {
    int Command;
    int Focus;
    const char* Folder;
    const wchar_t* Name;  // in the tree
    TRowSet Selected;
  } cases[] = {
      {ui::TResultForm::kKeepFolder, 4, "two\\deep", L"deep", {2, 3}},
      {ui::TResultForm::kInFolder, 1, "two", L"two", {1, 3, 4}},
      {ui::TResultForm::kKeepFolder, 2, "one", L"one", {1, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    ClickRow(c.Focus);
    uitest::TModalAnswer answer(L"TAddFolderDialog", L"", [&](HWND dialog) {
      ui::TAddFolderDialog* picker = ui::ResultFolderPicker();
      ASSERT_NE(picker, nullptr);
      EXPECT_EQ(GetWindow(dialog, GW_OWNER), Form().Handle());
      EXPECT_EQ(picker->OkButton.Text(), "Выбрать");
      EXPECT_EQ(picker->ShellTreeView.ItemText(picker->ShellTreeView.Selected()), c.Name);
      std::string folder = tree_.FolderPath(c.Folder);
      folder.pop_back();  // shown without its final backslash
      EXPECT_EQ(picker->PathEdit.TextW(), ui::FromAnsi(folder));
      picker->OkButton.Click();
    });
    Form().MenuClick(c.Command);
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(Form().SelectedRows(), c.Selected);
  }
}

// A clean-up that keeps one copy of each group: what is left holds no
// group of duplicates any more, and nothing to free.
TEST_F(ResultCleanup, TheSummaryAfterACleanUpCountsNoGroups) {
  Form().MenuClick(ui::TResultForm::kAllButFirst);
  ASSERT_EQ(Form().SelectedRows(), (TRowSet{1, 3, 4}));
  {
    DialogAnswer yes(DialogAnswer::Press(IDYES));
    Form().DeleteToRecyleClick();
    ASSERT_TRUE(yes.Answered());
  }
  ASSERT_EQ(Paths(), (std::vector<std::string>{P("one\\x.txt"), P("one\\y.bin")}));
  // The row in the first deleted one's place is selected: one\y.bin.
  const ui::TNumberStyle style = ui::UserNumberStyle();
  EXPECT_EQ(SummaryShown(), ui::SummaryText({0, 2, 0}, 1, 8, style));
  EXPECT_EQ(SummaryShown(), L"Групп: 0, файлов: 2, лишних: 0 байт; выделено: 1 (8 байт)");
}

TEST_F(ResultCleanup, TheKeyboardRunsTheCommandsAndTheGridKeepsTheFocus) {
  Form().DoublesList.SetFocus();
  Pick({2});
  PressKey(VK_RETURN);
  EXPECT_EQ(opened, (std::vector<std::string>{P("one\\y.bin")}));

  // Delete: the same command as the menu's, with the program's question.
  {
    DialogAnswer no(DialogAnswer::Press(IDNO));
    PressKey(VK_DELETE);
    ASSERT_TRUE(no.Answered());
  }
  EXPECT_EQ(Existing(), All());
  EXPECT_EQ(GetFocus(), List());

  // A picture button's click leaves the focus on the grid, so the next
  // Enter opens rather than deletes again.
  opened.clear();
  Form().SpeedButton3.Click();
  EXPECT_EQ(opened.size(), 1u);
  SendMessageW(Form().SpeedButton4.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(GetFocus(), List());
  EXPECT_EQ(opened.size(), 2u);
  Form().ByNameClick();
  EXPECT_EQ(GetFocus(), List());
  // Tab never lands on a picture button.
  HWND control = List();
  for (int step = 0; step < 12; ++step) {
    control = GetNextDlgTabItem(Form().Handle(), control, FALSE);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & BS_ICON, 0) << "a picture button in the tab order";
  }
}

// Alt with a menu's letter, from the grid, opens that drop-down; its item's
// letter then chooses the item.
TEST_F(ResultCleanup, AltAndTheLettersReachTheMenus) {
  Form().DoublesList.SetFocus();
  Pick({0});
  std::atomic<bool> opened{false};
  std::thread user([&] {
    HWND menu = WaitForOpenMenu(4000);
    opened = menu != nullptr;
    // "Выделить &все"
    if (menu) PostMessageW(menu, WM_CHAR, L'в', 0);
  });
  const LPARAM alt = 1 | (1 << 29);
  PostMessageW(List(), WM_SYSKEYDOWN, VK_MENU, alt);
  PostMessageW(List(), WM_SYSCHAR, L'в', alt);
  PostMessageW(List(), WM_KEYUP, VK_MENU, 0xC0000001);
  for (int i = 0; i < 100 && SelectedRows().size() < 5; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  user.join();
  Pump();
  EXPECT_TRUE(opened);
  EXPECT_EQ(Form().SelectedRows(), (TRowSet{0, 1, 2, 3, 4}));
}

TEST(HelpWindow, EscClosesIt) {
  ui::THelpForm help;
  ASSERT_TRUE(help.Create(GetModuleHandleW(nullptr)));
  help.ShowHelp();
  Pump();
  ASSERT_TRUE(help.Visible());
  PostMessageW(help.HelpText.Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
  Pump();
  EXPECT_FALSE(help.Visible());
}

TEST(SummaryText, WritesCountsAndSizesAsTheShellDoes) {
  const ui::TNumberStyle style{L",", L" "};
  const struct {
    std::uint64_t Bytes;
    const wchar_t* Text;
  } sizes[] = {
      {0, L"0 байт"},          {1, L"1 байт"},           {2, L"2 байта"},
      {5, L"5 байт"},          {11, L"11 байт"},         {14, L"14 байт"},
      {21, L"21 байт"},        {22, L"22 байта"},        {111, L"111 байт"},
      {1023, L"1 023 байта"},  {1024, L"1,0 КБ"},
      {1536, L"1,5 КБ"},       {35546726, L"33,9 МБ"},   {1048524, L"1 023,9 КБ"},
      {1048575, L"1,0 МБ"},    {5ull << 30, L"5,0 ГБ"},  {3ull << 40, L"3,0 ТБ"},
      {5000ull << 40, L"5 000,0 ТБ"},
  };
  for (const auto& s : sizes) EXPECT_EQ(ui::ByteSizeText(s.Bytes, style), s.Text) << s.Bytes;
  EXPECT_EQ(ui::CountText(1234567, style), L"1 234 567");
  EXPECT_EQ(ui::SummaryText({360, 1157, 35546726}, 0, 0, style),
            L"Групп: 360, файлов: 1 157, лишних: 33,9 МБ");
  EXPECT_EQ(ui::SummaryText({360, 1157, 35546726}, 797, 35546726, style),
            L"Групп: 360, файлов: 1 157, лишних: 33,9 МБ; выделено: 797 (33,9 МБ)");
}

// The folder rules with the folder chosen in the folder picker itself: a
// folder whose path is longer than the tables hold a root (128 characters)
// is one the picker can hold only by its short form. Its rows are selected
// whether the tables hold its long names (walked from a root above it) or
// its short form (a root, as the main window lists such a folder).
class ResultFolderPicked : public ResultWindowTest {};

TEST_F(ResultFolderPicked, AFolderPastWhatARootHoldsSelectsItsRows) {
  TTempTree tree;
  const std::string deep = MakeFolderPastARoot(tree);
  const std::string folder = tree.Path(deep);
  ASSERT_GT(folder.size(), 128u);
  const std::string held = platform::StorableFolderPath(Real(folder));
  ASSERT_FALSE(held.empty());
  ASSERT_NE(held, folder);
  const uitest::TItemList item = uitest::ParsePath(ui::FromAnsi(folder));
  ASSERT_TRUE(item);
  // The rows whose files are these, by identity, however the tables spell them.
  const auto rowsOf = [](const std::vector<std::string>& paths) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < FileTable.size(); ++i) {
      platform::FileIdentity row, file;
      EXPECT_TRUE(FileIdentityAt(RealFilePath(FileTable[i]), row));
      for (const std::string& path : paths)
        if (FileIdentityAt(Real(path), file) && file == row) rows.push_back(static_cast<int>(i));
    }
    return rows;
  };
  const struct {
    int Command;
    std::vector<std::string> Selected;
  } cases[] = {
      {ui::TResultForm::kInFolder, {tree.Path(deep + "/x.bin"), tree.Path(deep + "/sub/y.bin")}},
      {ui::TResultForm::kKeepFolder, {tree.Path("other/x.bin"), tree.Path("other/y.bin")}},
  };
  for (const std::vector<std::string>& roots :
       {std::vector<std::string>{tree.Root()}, std::vector<std::string>{held + "\\", tree.FolderPath("other")}}) {
    SCOPED_TRACE(roots.front());
    ASSERT_FALSE(RunScan(roots, {0, 0, 1}));
    ASSERT_EQ(FileTable.size(), 4u);
    Form().ShowResult();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Command);
      std::string picked;
      uitest::TModalAnswer answer(L"TAddFolderDialog", L"", [&](HWND dialog) {
        auto* picker = dynamic_cast<ui::TAddFolderDialog*>(ui::TWindow::FromHandle(dialog));
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->SelectFolder(item.get()));
        uitest::Click(dialog, picker->OkButton.Id());
        picked = picker->SelectedPath;
      });
      Form().MenuClick(c.Command);
      ASSERT_TRUE(answer.Wait());
      EXPECT_EQ(picked, held) << "the picker holds it by its short form";
      EXPECT_EQ(SelectedRows(), rowsOf(c.Selected));
    }
  }
}

}  // namespace
