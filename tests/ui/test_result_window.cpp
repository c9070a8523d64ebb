// The result window: the grid drawn from the tables, the criteria line, the
// sort commands, the resize rule, the one-run selection and the time text.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/test_result_fixture.h"
#include "engine/Selection.h"
#include "ui/DateTimeText.h"
#include "ui/SummaryText.h"

using namespace resulttest;

namespace {

// The result window, with what the tests of its selection share.
class ResultGrid : public ResultWindowTest {
 protected:
  // A table of rows in groups of groupSize, in one folder, the times and
  // names made up.
  static void FillRows(int rows, std::uint32_t groupSize) {
    FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:\\Data")};
    FileTable.clear();
    std::mt19937 random(77);
    for (int i = 0; i < rows; ++i)
      FileTable.push_back(FileEntry(1, static_cast<std::uint32_t>(i) / groupSize + 1,
                                    DosTime(1990 + static_cast<int>(random() % 30), 1 + random() % 12, 1),
                                    static_cast<std::int32_t>(i % 17), "f" + std::to_string(random() % 1000)));
    Form().ShowResult();
  }

  // The selection the grid holds, read every way a caller reads it: the
  // form's rows, the list's state of each row, the list's count and its walk
  // from selected row to selected row, the run's ends, and the summary.
  static void ExpectSelection(const TRowSet& expected, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Form().SelectedRows(), expected);
    const std::vector<int> rows(expected.begin(), expected.end());
    EXPECT_EQ(SelectedRows(), rows);
    EXPECT_EQ(static_cast<int>(ListView_GetSelectedCount(List())),
              static_cast<int>(expected.size()));
    std::vector<int> walked;
    for (int row = ListView_GetNextItem(List(), -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(List(), row, LVNI_SELECTED))
      walked.push_back(row);
    EXPECT_EQ(walked, rows);
    std::uint32_t first = 0, last = 0;
    EXPECT_EQ(Form().SelectionRange(first, last), !expected.empty());
    if (!expected.empty()) {
      EXPECT_EQ(first, expected.front());
      EXPECT_EQ(last, expected.back());
    }
    EXPECT_EQ(Form().Summary.TextW(), ui::SummaryText(SummarizeResult(), expected.size(),
                                                      SelectedBytes(expected), ui::UserNumberStyle()));
  }

  // The colour of the blank right end of a cell of a row, as the grid draws
  // itself (into a bitmap).
  static COLORREF CellColour(int row, int column) {
    RECT client{}, cell{};
    GetClientRect(List(), &client);
    ListView_GetSubItemRect(List(), row, column, LVIR_BOUNDS, &cell);
    const HDC screen = GetDC(List());
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(List(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                 PRF_CLIENT | PRF_ERASEBKGND);
    const COLORREF colour = GetPixel(dc, cell.right - 4, (cell.top + cell.bottom) / 2);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(List(), screen);
    return colour;
  }

  static double Contrast(COLORREF a, COLORREF b) {
    auto luminance = [](COLORREF c) {
      auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
  }
};

TEST_F(ResultGrid, ShowsEachFileOfTheTableInItsRow) {
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:\\Photos"), FolderEntry(1, "2004")};
  FileTable = {
      FileEntry(2, 1, DosTime(2005, 1, 1), 1234, "a.jpg"),
      FileEntry(1, 1, DosTime(2004, 3, 15, 9, 5, 8), -5, ui::ToAnsi(L"Лето.jpg")),
      FileEntry(2, 4000000000u, 0, 0, "c"),  // month 0: no date at all
      FileEntry(1, 2, DosTime(2107, 12, 31, 23, 59, 58), 7, "d"),
  };
  MatchCriteria = {1, 0, 1};
  Form().ShowResult();

  const wchar_t* headers[] = {L" Группа", L" Имя", L" Размер", L" Время", L" Папка"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(Header(c), headers[c]);
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"1", L"1", L"4000000000", L"2"}));
  EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"a.jpg", L"Лето.jpg", L"c", L"d"}));
  EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"1234", L"-5", L"0", L"7"}));
  // The Russian short date; the hour as the locale writes it.
  const ui::TTimeStyle style = ui::UserTimeStyle();
  EXPECT_EQ(Column(3),
            (std::vector<std::wstring>{L"01.01.2005", L"15.03.2004 " + ui::TimeText(9, 5, 8, style),
                                       L"", L"31.12.2107 23:59:58"}));
  EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"C:\\Photos\\2004\\", L"C:\\Photos\\",
                                                  L"C:\\Photos\\2004\\", L"C:\\Photos\\"}));
  // Name and content, with nothing between them.
  EXPECT_EQ(Form().DoubleKeys.TextW(), L" Имя Содержимое");
}

// Own names kept beside the tables stand in the name and folder columns;
// a cell cut by its column shows its whole text when the mouse rests on it.
TEST_F(ResultGrid, ShowsOwnNamesAndWholeTextsOfCutCells) {
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:\\Photos"), FolderEntry(1, "LETO~1")};
  FileTable = {FileEntry(2, 1, 0, 1, "CAFE~1.JPG"), FileEntry(1, 1, 0, 1, "b.jpg")};
  EntryFacts.Adopt({{{2, "報告"}}, {{0, "Café😀.jpg"}}});
  Form().ShowResult();
  EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"Caf\u00e9\U0001F600.jpg", L"b.jpg"}));
  EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"C:\\Photos\\\u5831\u544a\\", L"C:\\Photos\\"}));
  EXPECT_NE(ListView_GetExtendedListViewStyle(List()) & LVS_EX_LABELTIP, 0u);
  EntryFacts.Clear();
}

TEST_F(ResultGrid, AnEmptyTableShowsTheHeaderAndOneBlankRow) {
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:")};  // folders alone show nothing
  Form().ShowResult();
  ASSERT_EQ(Rows(), 1);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(Cell(0, c), L"");
  EXPECT_EQ(Form().DoubleKeys.TextW(), L"");
  // No command acts on the blank row.
  std::uint32_t first = 0, last = 0;
  EXPECT_FALSE(Form().SelectionRange(first, last));
  Form().DeleteFromListClick();
  Form().ByNameClick();
  EXPECT_EQ(Rows(), 1);

  MatchCriteria = {1, 1, 1};
  Form().ShowResult();
  EXPECT_EQ(Form().DoubleKeys.TextW(), L" Имя Размер Содержимое");
}

TEST_F(ResultGrid, ShowsWhatAScanFound) {
  TTempTree tree;
  tree.File("one\\only.txt", "x");
  RunScan({tree.FolderPath("one")}, {1, 1, 0});
  Form().ShowResult();  // as the window's showing does
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 0), L"0");  // a walk that found one file: no group
  EXPECT_EQ(Cell(0, 1), L"only.txt");
  EXPECT_EQ(Cell(0, 2), L"1");
  EXPECT_EQ(Cell(0, 4), ui::FromAnsi(tree.Path("one")) + L"\\");
  EXPECT_EQ(Form().DoubleKeys.TextW(), L" Имя Размер");

  tree.File("two\\a.txt", "same");
  tree.File("two\\b\\a.txt", "same");
  tree.File("two\\c.txt", "other");
  RunScan({tree.FolderPath("two")}, {0, 1, 1});
  Form().ShowResult();
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"1", L"1"}));
  EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"a.txt", L"a.txt"}));
  EXPECT_EQ(Form().DoubleKeys.TextW(), L" Размер Содержимое");
}

TEST_F(ResultGrid, EachSortButtonReordersByItsKey) {
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:\\b"), FolderEntry(0, "C:\\a"),
                 FolderEntry(2, "z")};
  FileTable = {
      FileEntry(1, 2, DosTime(2004, 5, 1), 30, "b.txt"),
      FileEntry(3, 1, DosTime(2003, 1, 1), 10, "C.txt"),
      FileEntry(2, 2, DosTime(2005, 1, 1), 20, "a.txt"),
      FileEntry(1, 1, DosTime(2050, 1, 1), -1, "A.TXT"),  // date high bit set: sorts first by time
  };
  Form().ShowResult();
  const struct {
    ui::TButton ui::TResultForm::*Button;
    std::vector<std::string> Order;
  } cases[] = {
      {&ui::TResultForm::Button2, {"a.txt", "A.TXT", "b.txt", "C.txt"}},  // equal names keep order
      {&ui::TResultForm::Button1, {"A.TXT", "C.txt", "a.txt", "b.txt"}},  // groups, in name order
      {&ui::TResultForm::Button3, {"A.TXT", "C.txt", "a.txt", "b.txt"}},  // signed sizes
      {&ui::TResultForm::Button4, {"A.TXT", "C.txt", "b.txt", "a.txt"}},
      {&ui::TResultForm::Button5, {"a.txt", "C.txt", "A.TXT", "b.txt"}},  // by C:\a\ before C:\a\z\ before C:\b\ (paths)
  };
  for (const auto& c : cases) {
    (Form().*c.Button).Click();
    EXPECT_EQ(Names(), c.Order);
    EXPECT_EQ(Cell(0, 1), ui::FromAnsi(c.Order[0]));  // the grid follows
  }
  // The menu items run the same commands.
  Form().MenuClick(ui::TResultForm::kByName);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "A.TXT", "b.txt", "C.txt"}));
  Form().MenuClick(ui::TResultForm::kByGroup);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT", "C.txt", "a.txt", "b.txt"}));
}

TEST_F(ResultGrid, TheGridFillsTheWindowAndTheFolderColumnTheRest) {
  FileTable = {};
  Form().ShowResult();
  const int s = 48 + 94 + 61 + 107 + 5;  // four columns and five line widths
  const struct {
    int Width, Height;
    bool FolderFills;
  } cases[] = {{696, 480, true}, {900, 300, true}, {320, 200, false}, {150, 150, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    SetWindowPos(Form().Handle(), nullptr, 0, 0, c.Width, c.Height, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    RECT client{};
    GetClientRect(Form().Handle(), &client);
    const RECT grid = Form().DoublesList.Bounds();
    EXPECT_EQ(grid.left, 5);
    EXPECT_EQ(grid.top, 52);
    EXPECT_EQ(grid.right, client.right - 5);
    EXPECT_EQ(grid.bottom, client.bottom - 5);
    const int gridClient = Form().DoublesList.ClientWidth();
    EXPECT_EQ(gridClient > s, c.FolderFills);
    EXPECT_EQ(ListView_GetColumnWidth(List(), 4), c.FolderFills ? gridClient - s : s);
  }
  // The user's widths count.
  SetWindowPos(Form().Handle(), nullptr, 0, 0, 696, 480, SWP_NOMOVE | SWP_NOZORDER);
  ListView_SetColumnWidth(List(), 1, 200);
  Form().FormResize();
  EXPECT_EQ(ListView_GetColumnWidth(List(), 4), Form().DoublesList.ClientWidth() - (s + 106));
  ListView_SetColumnWidth(List(), 1, 94);
  Form().FormResize();
}

TEST_F(ResultGrid, RowsAreSeventeenPixelsHigh) {
  FileTable = {FileEntry(1, 1, DosTime(2005, 1, 1), 0, "a"),
               FileEntry(1, 1, DosTime(2005, 1, 1), 0, "b")};
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:")};
  Form().ShowResult();
  RECT first{}, second{};
  ListView_GetItemRect(List(), 0, &first, LVIR_BOUNDS);
  ListView_GetItemRect(List(), 1, &second, LVIR_BOUNDS);
  EXPECT_EQ(second.top - first.top, 17);
}

TEST_F(ResultGrid, SelectsAnySetOfRowsAsEveryListDoes) {
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:")};
  for (int i = 0; i < 10; ++i)
    FileTable.push_back(FileEntry(1, 1, DosTime(2005, 1, 1), 0, std::string(1, char('a' + i))));
  Form().ShowResult();
  Form().DoublesList.SelectRun(2, 4);
  std::uint32_t first = 0, last = 0;
  ASSERT_TRUE(Form().SelectionRange(first, last));
  EXPECT_EQ(first, 2u);  // grid rows 3 to 5 (the header is row 0)
  EXPECT_EQ(last, 4u);

  const struct {
    const char* What;
    std::function<void()> Do;
    std::vector<int> Selected;
  } steps[] = {
      {"Ctrl+click adds a row", [] { ClickRow(7, MK_CONTROL); }, {2, 3, 4, 7}},
      {"Ctrl+click takes one out", [] { ClickRow(3, MK_CONTROL); }, {2, 4, 7}},
      {"a plain click selects the row alone", [] { ClickRow(5); }, {5}},
      {"Shift+click selects the run from there", [] { ClickRow(8, MK_SHIFT); }, {5, 6, 7, 8}},
      {"Ctrl+click, then Ctrl+Shift+click adds a second run",
       [] {
         ClickRow(0, MK_CONTROL);
         ClickRow(2, MK_CONTROL | MK_SHIFT);
       },
       {0, 1, 2, 5, 6, 7, 8}},
      {"Space takes the focused row out", [] { PressKey(VK_SPACE); }, {0, 1, 5, 6, 7, 8}},
      {"and in again", [] { PressKey(VK_SPACE); }, {0, 1, 2, 5, 6, 7, 8}},
      {"Ctrl+A selects every row", [] { PressKey('A', true); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"Ctrl+Home selects the first row with the focus", [] { PressKey(VK_HOME, true); }, {0}},
      {"Ctrl+End the last", [] { PressKey(VK_END, true); }, {9}},
      {"Up moves the selection with the focus", [] { PressKey(VK_UP); }, {8}},
      {"Shift+Up makes a run", [] { PressKey(VK_UP, false, true); }, {7, 8}},
  };
  for (const auto& step : steps) {
    step.Do();
    EXPECT_EQ(SelectedRows(), step.Selected) << step.What;
  }
  // The commands see the set, in table order.
  ClickRow(6);
  ClickRow(1, MK_CONTROL);
  ClickRow(8, MK_CONTROL);
  EXPECT_EQ(Form().SelectedRows(), (TRowSet{1, 6, 8}));
  ASSERT_TRUE(Form().SelectionRange(first, last));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 8u);

  // Sorting keeps the selected rows; rows past a shortened table are let go.
  Form().DoublesList.SelectRun(1, 8);
  Form().ByNameClick();
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  FileTable.resize(4);
  Form().ShowResult();
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ResultGrid, SelectsExactlyTheSetGivenWhateverItsRuns) {
  constexpr int kRows = 700;  // eleven words of 64 rows, the last one part full
  FillRows(kRows, 3);
  std::mt19937 random(5);
  std::vector<bool> half(kRows);
  for (int i = 0; i < kRows; ++i) half[static_cast<std::size_t>(i)] = (random() & 1) != 0;
  // Runs of 1, 2, 3 … rows with gaps of 1, 2, 3 … rows between them.
  std::vector<bool> growing(kRows);
  for (int start = 0, length = 1; start < kRows; start += 2 * length + 1, ++length)
    for (int i = start; i < std::min(start + length, kRows); ++i) growing[static_cast<std::size_t>(i)] = true;
  const struct {
    const char* What;
    std::function<bool(int)> In;
  } patterns[] = {
      {"no row", [](int) { return false; }},
      {"the first row alone", [](int i) { return i == 0; }},
      {"the last row alone", [](int i) { return i == kRows - 1; }},
      {"every row", [](int) { return true; }},
      {"every other row", [](int i) { return i % 2 == 0; }},
      {"every other row from the second", [](int i) { return i % 2 == 1; }},
      {"two of every three", [](int i) { return i % 3 != 0; }},
      {"nine of every ten", [](int i) { return i % 10 != 0; }},
      {"runs growing by one, gaps too", [&](int i) { return growing[static_cast<std::size_t>(i)]; }},
      {"runs that end and begin at the words' edges",
       [](int i) { return (i >= 60 && i < 70) || i == 127 || i == 128 || (i >= 192 && i < 256) || i >= 640; }},
      {"a random half", [&](int i) { return half[static_cast<std::size_t>(i)]; }},
      {"every row but the first and the last", [](int i) { return i > 0 && i < kRows - 1; }},
  };
  for (const auto& pattern : patterns) {
    TRowSet expected;
    for (int i = 0; i < kRows; ++i)
      if (pattern.In(i)) expected.push_back(static_cast<std::uint32_t>(i));
    // Given with rows the table no longer has: those are left out.
    TRowSet given = expected;
    given.push_back(kRows);
    given.push_back(kRows + 64);
    Form().SelectRows(given);
    Pump();
    ExpectSelection(expected, pattern.What);
  }

  // Each rule on groups of two, three and ten: the grid holds what it chose.
  const struct {
    int Command;
    TKeepRule Rule;
  } rules[] = {{ui::TResultForm::kAllButFirst, TKeepRule::First},
               {ui::TResultForm::kAllButOldest, TKeepRule::Oldest},
               {ui::TResultForm::kAllButNewest, TKeepRule::Newest},
               {ui::TResultForm::kAllButShortest, TKeepRule::Shortest}};
  for (const std::uint32_t size : {2u, 3u, 10u}) {
    FillRows(kRows, size);
    for (const auto& rule : rules) {
      Form().MenuClick(rule.Command);
      Pump();
      const TRowSet expected = SelectAllButOne(rule.Rule);
      ASSERT_FALSE(expected.empty());
      ExpectSelection(expected,
                      "groups of " + std::to_string(size) + ", rule " + std::to_string(rule.Command));
    }
  }
}

TEST_F(ResultGrid, TheMouseAndTheKeysStillSelectAfterASetIsGiven) {
  constexpr int kRows = 700;
  FillRows(kRows, 3);
  TRowSet apart;  // every other row, from the first
  for (std::uint32_t i = 0; i < kRows; i += 2) apart.push_back(i);
  auto with = [](TRowSet rows, std::initializer_list<std::uint32_t> more,
                 std::initializer_list<std::uint32_t> less = {}) {
    rows.insert(rows.end(), more);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const std::uint32_t row : less) rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
    return rows;
  };
  TRowSet all;
  for (std::uint32_t i = 0; i < kRows; ++i) all.push_back(i);
  const struct {
    const char* What;
    std::function<void()> Do;
    TRowSet Selected;
  } steps[] = {
      {"every other row, given", [&] { Form().SelectRows(apart); }, apart},
      {"Ctrl+click adds a row the set left out", [] { ClickRow(1, MK_CONTROL); }, with(apart, {1})},
      {"Ctrl+click takes one of its rows out", [] { ClickRow(2, MK_CONTROL); }, with(apart, {1}, {2})},
      {"Space takes the focused row in again", [] { PressKey(VK_SPACE); }, with(apart, {1})},
      {"Ctrl+Shift+click adds the run from the anchor", [] { ClickRow(5, MK_CONTROL | MK_SHIFT); },
       with(apart, {1, 3, 5})},
      {"a right click on a selected row keeps the set", [] { RightClickRow(3); }, with(apart, {1, 3, 5})},
      {"a right click on another row selects it alone", [] { RightClickRow(7); }, with({}, {7})},
      {"Shift+click selects the run from the anchor alone", [] { ClickRow(10, MK_SHIFT); },
       with({}, {7, 8, 9, 10})},
      {"the set again", [&] { Form().SelectRows(apart); }, apart},
      {"a drag selects the run from the pressed row alone", [] { DragRows(3, {4, 6}); },
       with({}, {3, 4, 5, 6})},
      {"and gives back the rows it leaves", [] { DragRows(3, {6, 4}); }, with({}, {3, 4})},
      {"the set again", [&] { Form().SelectRows(apart); }, apart},
      // What the run leaves goes back to what it was: row 2 was in the set.
      {"a drag with Ctrl adds its run to the set", [] { DragRows(1, {3, 1}, MK_CONTROL); }, with(apart, {1})},
      {"Ctrl+A selects every row", [] { PressKey('A', true); }, all},
      {"a plain click selects the row alone", [] { ClickRow(0); }, with({}, {0})},
      {"Down moves the selection with the focus", [] { PressKey(VK_DOWN); }, with({}, {1})},
      {"Shift+Down twice makes a run",
       [] {
         PressKey(VK_DOWN, false, true);
         PressKey(VK_DOWN, false, true);
       },
       with({}, {1, 2, 3})},
      {"Ctrl+Down moves the focus alone", [] { PressKey(VK_DOWN, true); }, with({}, {1, 2, 3})},
      {"Space then takes the focused row in", [] { PressKey(VK_SPACE); }, with({}, {1, 2, 3, 4})},
      {"Ctrl+Space takes it out", [] { PressKey(VK_SPACE, true); }, with({}, {1, 2, 3})},
      {"the set again", [&] { Form().SelectRows(apart); }, apart},
      {"End selects the last row alone", [] { PressKey(VK_END); }, with({}, {kRows - 1})},
      {"Shift+Home selects up to the first", [] { PressKey(VK_HOME, false, true); }, all},
      {"the set again", [&] { Form().SelectRows(apart); }, apart},
      // The list would select the row it found, in place of the set.
      {"a letter typed changes nothing",
       [] {
         PostMessageW(List(), WM_CHAR, L'4', 1);
         Pump();
       },
       apart},
  };
  for (const auto& step : steps) {
    step.Do();
    Pump();
    ExpectSelection(step.Selected, step.What);
  }

  // Page Down: to the last row in view, then a page further.
  ClickRow(0);
  const int page = ListView_GetCountPerPage(List());
  PressKey(VK_NEXT);
  EXPECT_EQ(SelectedRows(), (std::vector<int>{page - 1}));
  PressKey(VK_NEXT);
  EXPECT_EQ(SelectedRows(), (std::vector<int>{2 * page - 2}));

  // A drag past the bottom of the grid scrolls it and selects on.
  ListView_EnsureVisible(List(), 0, FALSE);
  ClickRow(0);
  RECT r{}, client{};
  ListView_GetItemRect(List(), 2, &r, LVIR_BOUNDS);
  GetClientRect(List(), &client);
  SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2));
  SendMessageW(List(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.left + 20, client.bottom + 10));
  for (int i = 0; i < 12; ++i) {
    Sleep(50);
    Pump();
  }
  SendMessageW(List(), WM_LBUTTONUP, 0, MAKELPARAM(r.left + 20, client.bottom + 10));
  const std::vector<int> dragged = SelectedRows();
  ASSERT_FALSE(dragged.empty());
  EXPECT_EQ(dragged.front(), 2);
  EXPECT_GT(dragged.back(), page + 1);  // past the rows that were in view
  EXPECT_EQ(dragged.back() - dragged.front() + 1, static_cast<int>(dragged.size()));  // one run
  EXPECT_GT(ListView_GetTopIndex(List()), 0);
  EXPECT_EQ(Form().DoublesList.FocusedRow(), dragged.back());
}

TEST_F(ResultGrid, TheSelectionStaysPlainToSeeWithoutTheFocus) {
  FillRows(6, 3);
  Form().SelectRows({1, 3});
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  SetFocus(List());
  Pump();
  EXPECT_EQ(CellColour(1, 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(CellColour(3, 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(CellColour(2, 2), window);
  SetFocus(Form().Button1.Handle());
  Pump();
  // A shade of the selection's colour that stands out from the window's
  // (the list's own grey of 3D faces is hardly told from it).
  for (const int row : {1, 3}) {
    const COLORREF shown = CellColour(row, 2);
    EXPECT_GE(Contrast(shown, window), 1.5) << std::hex << shown;
    EXPECT_GT(GetBValue(shown), GetRValue(shown)) << std::hex << shown;  // a shade of the highlight's blue
  }
  EXPECT_EQ(CellColour(2, 2), window);
  EXPECT_EQ(CellColour(0, 4), window);
  SetFocus(List());
}

TEST_F(ResultGrid, TheMenusOfferEveryCommandWithThePictures) {
  struct Item {
    HMENU Menu;
    int Position;
    std::wstring Text;
    bool Picture;
  };
  HMENU bar = Form().MainMenu.Handle();
  ASSERT_EQ(GetMenuItemCount(bar), 4);
  HMENU result = GetSubMenu(bar, 0), file = GetSubMenu(bar, 1), sort = GetSubMenu(bar, 2);
  HMENU select = GetSubMenu(bar, 3), popup = Form().PopupMenu.Handle();
  // "&" marks each item's letter for the keyboard.
  const Item items[] = {
      {result, 0, L"&Загрузить из файла", true}, {result, 1, L"&Сохранить в файл", true},
      {result, 2, L"За&крыть", false},           {file, 0, L"&Открыть", true},
      {file, 1, L"Открыть &папку", true},        {file, 2, L"Удалить из &списка", true},
      {file, 3, L"Удалить с &диска", true},      {sort, 0, L"По &группе", false},
      {sort, 4, L"По &папке", false},            {popup, 0, L"&Открыть файл", true},
      {popup, 1, L"Открыть &папку", true},       {popup, 2, L"Удалить из &списка", true},
      {popup, 3, L"Удалить с &диска", true},     {popup, 6, L"&Выделение", false},
      {file, 4, L"Заменить &жёсткими ссылками", false},
      {popup, 4, L"Заменить &жёсткими ссылками", false},
      {select, 0, L"Выделить &все", false},      {select, 5, L"Все, кроме самого с&тарого в группе", false},
  };
  for (const Item& item : items) {
    wchar_t text[64] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_BITMAP;
    info.dwTypeData = text;
    info.cch = 64;
    ASSERT_TRUE(GetMenuItemInfoW(item.Menu, static_cast<UINT>(item.Position), TRUE, &info));
    EXPECT_EQ(std::wstring(text), item.Text);
    EXPECT_EQ(info.hbmpItem == HBMMENU_CALLBACK, item.Picture) << item.Text;
  }
  wchar_t text[64] = {};
  const wchar_t* titles[] = {L"&Результат", L"&Файл", L"&Сортировка", L"&Выделение"};
  for (int i = 0; i < 4; ++i) {
    GetMenuStringW(bar, static_cast<UINT>(i), text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), titles[i]);
  }
  // Every letter chooses one item in its menu.
  for (HMENU menu : {result, file, sort, select, popup}) {
    std::set<wchar_t> letters;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      if (GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION) == 0) continue;
      const wchar_t* amp = wcschr(text, L'&');
      ASSERT_NE(amp, nullptr) << std::wstring(text);
      wchar_t letter = amp[1];
      CharLowerBuffW(&letter, 1);
      EXPECT_TRUE(letters.insert(letter).second)
          << std::wstring(text);
    }
  }
}

TEST(TimeText, FollowsTheLocalesTimeStyle) {
  ui::TTimeStyle russian;  // H:mm:ss
  ui::TTimeStyle american{L":", false, true, false, L"AM", L"PM"};
  ui::TTimeStyle leading{L".", true, false, false, L"", L""};
  ui::TTimeStyle markerFirst{L":", true, true, true, L"上午", L"下午"};
  const struct {
    int H, M, S;
    const ui::TTimeStyle* Style;
    const wchar_t* Text;
  } cases[] = {
      {9, 5, 8, &russian, L"9:05:08"},      {23, 59, 58, &russian, L"23:59:58"},
      {0, 0, 2, &russian, L"0:00:02"},      {0, 30, 0, &american, L"12:30:00 AM"},
      {12, 0, 0, &american, L"12:00:00 PM"}, {13, 5, 0, &american, L"1:05:00 PM"},
      {7, 1, 2, &leading, L"07.01.02"},     {15, 4, 6, &markerFirst, L"下午 03:04:06"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::TimeText(c.H, c.M, c.S, *c.Style), c.Text);
}

TEST(TimeText, RefusesWhatIsNoDateAndTime) {
  SYSTEMTIME t{};
  EXPECT_TRUE(ui::UnpackDosDateTime(DosTime(2004, 2, 29, 23, 59, 58), t));
  EXPECT_EQ(t.wYear, 2004);
  EXPECT_EQ(t.wDay, 29);
  EXPECT_EQ(t.wSecond, 58);
  for (std::int32_t bad : {0, DosTime(2005, 13, 1), DosTime(2005, 2, 29), DosTime(2005, 4, 31),
                           DosTime(2005, 1, 0), DosTime(2005, 1, 1, 24), DosTime(2005, 1, 1, 1, 60),
                           DosTime(2005, 1, 1, 1, 1, 60)})
    EXPECT_FALSE(ui::UnpackDosDateTime(bad, t)) << std::hex << bad;
}

}  // namespace

namespace {

// A choice made in a drop-down of the menu bar reaches its handler.
TEST_F(ResultGrid, AMenuChoiceRunsItsCommand) {
  const struct {
    const char* What;
    int Downs;  // the item chosen, from 1
    std::function<void()> Open;
    std::vector<std::string> Names;
  } cases[] = {
      // "Сортировка", then its second item "По имени".
      {"the menu bar's drop-down", 2,
       [] {
         TrackPopupMenu(GetSubMenu(Form().MainMenu.Handle(), 2), TPM_LEFTALIGN, 100, 100, 0,
                        Form().Handle(), nullptr);
       },
       {"a", "b"}},
      // The context key on the grid, then "Удалить из списка" on the
      // selected first row.
      {"the grid's context menu", 3,
       [] {
         SendMessageW(Form().Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()), -1);
       },
       {"a"}},
  };
  for (const auto& c : cases) {
    FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:")};
    FileTable = {FileEntry(1, 1, DosTime(2005, 1, 1), 0, "b"),
                 FileEntry(1, 2, DosTime(2005, 1, 1), 0, "a")};  // by group: b, a; by name: a, b
    Form().ShowResult();
    Form().DoublesList.SelectRun(0, 0);
    std::thread user([downs = c.Downs] {
      HWND menu = WaitForOpenMenu(4000);
      for (int i = 0; i < downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    c.Open();
    user.join();
    Pump();
    EXPECT_EQ(Names(), c.Names) << c.What;
  }
}

// Last of this program's tests: it ends with the window hidden. However
// the window is closed, the modal showing ends and the window is kept.
TEST_F(ResultGrid, ShowsModallyUntilClosed) {
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:")};
  FileTable = {FileEntry(1, 1, DosTime(2005, 1, 1), 0, "a"),
               FileEntry(1, 1, DosTime(2005, 1, 1), 0, "b")};
  MatchCriteria = {0, 1, 0};
  const struct {
    const char* What;
    std::function<void()> Close;
  } cases[] = {
      {"from its menu", [] {
         // "Закрыть", the third item of the first menu, as the menu bar
         // reports it.
         PostMessageW(Form().Handle(), WM_MENUCOMMAND, 2,
                      reinterpret_cast<LPARAM>(GetSubMenu(Form().MainMenu.Handle(), 0)));
       }},
      {"with Esc on the grid", [] {
         PostMessageW(List(), WM_KEYDOWN, VK_ESCAPE, 1);
         PostMessageW(List(), WM_KEYUP, VK_ESCAPE, 0xC0000001);
       }},
      {"with its close box", [] { PostMessageW(Form().Handle(), WM_CLOSE, 0, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Form().Hide();
    Pump();
    c.Close();
    // Should the window not close, the close box after three seconds ends
    // the wait, and the test fails.
    std::atomic<bool> closed{false};
    std::thread fallback([&] {
      for (int i = 0; i < 300 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!closed) PostMessageW(Form().Handle(), WM_CLOSE, 0, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    ui::ShowResultFormModal(nullptr);
    closed = true;
    fallback.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500))
        << "not closed";
    EXPECT_FALSE(IsWindowVisible(Form().Handle()));
    EXPECT_TRUE(IsWindow(Form().Handle()));
    EXPECT_EQ(Rows(), 2);  // drawn from the tables as it was shown
    EXPECT_EQ(Form().DoubleKeys.TextW(), L" Размер");
  }
  // Shown without the modal loop, closing hides it too.
  Form().Show();
  PostMessageW(List(), WM_KEYDOWN, VK_ESCAPE, 1);
  Pump();
  EXPECT_FALSE(IsWindowVisible(Form().Handle()));
  EXPECT_TRUE(IsWindow(Form().Handle()));
}

}  // namespace
