// Every window at the display's DPI. This program runs three times, in Wine
// prefixes whose display is at 96, 144 and 192 DPI (SVERKOL_TEST_DPI names
// the one expected; tests/ui/CMakeLists.txt): every place, size, font
// height, item and row height and column width of the layout tables is the
// table's figure times DPI / 96, rounded to the nearest pixel (halves up),
// every text fits its control in the control's own font, and a window that
// gets WM_DPICHANGED lays itself out for the new DPI and back.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Shared.h"
#include "tests/ui/MainFixture.h"
#include "ui/AddFolder.h"
#include "ui/FiltersDialog.h"
#include "ui/ResultPictures.h"
#include "ui/layer/MessageLoop.h"

namespace {

UINT ExpectedDpi() {
  const char* dpi = std::getenv("SVERKOL_TEST_DPI");
  return dpi && std::atoi(dpi) > 0 ? static_cast<UINT>(std::atoi(dpi)) : 96;
}

// A 96-DPI figure at a DPI: nearest pixel, halves up.
int At(int value, UINT dpi) { return (value * static_cast<int>(dpi) + 48) / 96; }

struct TPlace {
  const ui::TControl* Control;
  int Left, Top, Width, Height;
};

// A label of a set size grows to its text where the text would be cut.
bool IsLabel(const ui::TControl* control) {
  return dynamic_cast<const ui::TLabel*>(control) != nullptr;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW lf = {};
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (font) GetObjectW(font, sizeof(lf), &lf);
  return lf;
}

// The size of a text in one line, in the control's own font.
SIZE TextSize(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT r = {0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {r.right - r.left, r.bottom - r.top};
}

class DpiLayout : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    picker = std::make_unique<ui::TAddFolderDialog>();
    ASSERT_TRUE(picker->Create(GetModuleHandleW(nullptr), form->Handle()));
    filters = std::make_unique<ui::TFiltersDialog>();
    ASSERT_TRUE(filters->Create(GetModuleHandleW(nullptr), form->Handle()));
    result = ui::ResultForm;
    ASSERT_NE(result, nullptr);
  }
  void TearDown() override {
    picker.reset();
    filters.reset();
    MainWindowTest::TearDown();
  }

  // The controls of every window with their places in the tables.
  std::vector<TPlace> Places() const {
    ui::TMainForm& m = *form;
    ui::TResultForm& r = *result;
    ui::TAddFolderDialog& p = *picker;
    ui::TFiltersDialog& f = *filters;
    return {
        {&m.Label1, 8, 4, 189, 13},          {&m.FoldersListBox, 8, 24, 448, 198},
        {&m.AddButton, 463, 23, 75, 25},     {&m.RemoveButton, 549, 23, 75, 25},
        {&m.ScanSubfoldersCheckBox, 465, 54, 140, 17},
        {&m.DoubleIndicationsBox, 465, 75, 160, 86},
        {&m.CheckBox1, 7, 18, 108, 17},      {&m.CheckBox2, 7, 40, 130, 17},
        {&m.CheckBox3, 7, 63, 151, 17},      {&m.FiltersButton, 633, 81, 100, 25},
        {&m.StartButton, 466, 167, 158, 25},
        {&m.AboutButton, 466, 198, 86, 20},  {&m.HelpButton, 559, 198, 65, 20},
        {&m.ResultButton, 466, 225, 159, 23},
        {&r.Label2, 7, 8, 55, 13},           {&r.SpeedButton1, 64, 4, 23, 22},
        {&r.SpeedButton2, 91, 4, 23, 22},    {&r.Label3, 125, 8, 32, 13},
        {&r.SpeedButton3, 160, 4, 23, 22},   {&r.SpeedButton4, 187, 4, 23, 22},
        {&r.SpeedButton5, 214, 4, 23, 22},   {&r.SpeedButton6, 241, 4, 23, 22},
        {&r.Label4, 275, 8, 63, 13},         {&r.Button1, 341, 5, 50, 20},
        {&r.Button2, 395, 5, 38, 20},        {&r.Button3, 437, 5, 55, 20},
        {&r.Button4, 496, 5, 48, 20},        {&r.Button5, 548, 5, 47, 20},
        {&r.Label1, 8, 32, 154, 13},
        {&p.ShellTreeView, 8, 8, 274, 249},  {&p.PathEdit, 8, 265, 274, 21},
        {&p.OkButton, 8, 299, 75, 25},       {&p.CancelButton, 92, 299, 75, 25},
        {&f.MinSizeLabel, 8, 12, 136, 13},   {&f.MinSizeEdit, 150, 8, 110, 21},
        {&f.MaxSizeLabel, 8, 39, 136, 13},   {&f.MaxSizeEdit, 150, 35, 110, 21},
        {&f.SizeHint, 268, 25, 144, 13},
        {&f.TakeNamesLabel, 8, 72, 136, 13}, {&f.TakeNamesEdit, 150, 68, 262, 21},
        {&f.SkipNamesLabel, 8, 99, 136, 13}, {&f.SkipNamesEdit, 150, 95, 262, 21},
        {&f.FoldersLabel, 8, 128, 250, 13},  {&f.FoldersListBox, 8, 146, 316, 95},
        {&f.AddFolderButton, 332, 146, 80, 25}, {&f.RemoveFolderButton, 332, 177, 80, 25},
        {&f.SkipSystemCheckBox, 8, 252, 404, 17},
        {&f.OkButton, 8, 284, 75, 25},       {&f.CancelButton, 92, 284, 75, 25},
        {&f.ClearButton, 312, 284, 100, 25},
    };
  }

  // A control's place, size and font at a DPI.
  static void ExpectAt(const TPlace& place, UINT dpi) {
    HWND hwnd = place.Control->Handle();
    RECT r = uitest::ChildBounds(hwnd);
    EXPECT_EQ(r.left, At(place.Left, dpi));
    EXPECT_EQ(r.top, At(place.Top, dpi));
    int width = At(place.Width, dpi), height = At(place.Height, dpi);
    if (IsLabel(place.Control)) {
      SIZE text = TextSize(hwnd, uitest::ShownText(place.Control->TextW()));
      width = std::max(width, static_cast<int>(text.cx));
      height = std::max(height, static_cast<int>(text.cy));
    }
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
    EXPECT_EQ(FontOf(hwnd).lfHeight, -At(11, dpi));
  }

  // Every place, size and font of the tables at a DPI.
  void ExpectLaidOutAt(UINT dpi) {
    for (const TPlace& place : Places()) {
      SCOPED_TRACE(place.Control->Text());
      ExpectAt(place, dpi);
    }
    // The labels that size themselves to their texts, at their places.
    for (const auto& [label, left] : {std::pair{&form->OperationName, 9}, {&form->ProgressStaus, 167}}) {
      SCOPED_TRACE(label->Text());
      RECT r = uitest::ChildBounds(label->Handle());
      EXPECT_EQ(r.left, At(left, dpi));
      EXPECT_EQ(r.top, At(232, dpi));
      SIZE text = TextSize(label->Handle(), label->TextW());
      EXPECT_EQ(r.right - r.left, text.cx);
      EXPECT_EQ(FontOf(label->Handle()).lfHeight, -At(11, dpi));
      EXPECT_EQ(FontOf(label->Handle()).lfWeight, FW_BOLD);
    }
    // The filters line: at its place and width, as many lines high as its
    // text needs there, whatever the DPI.
    for (const char* text : {"Без фильтров", "Фильтры: от 1 КБ до 2 ГБ, без 3 папок, только *.jpg; *.png, "
                                             "кроме ~*; *.tmp, без системных папок"}) {
      SCOPED_TRACE(text);
      form->FiltersLine.SetText(text);
      const RECT r = uitest::ChildBounds(form->FiltersLine.Handle());
      EXPECT_EQ(r.left, At(633, dpi));
      EXPECT_EQ(r.top, At(112, dpi));
      EXPECT_EQ(r.right - r.left, At(100, dpi));
      HDC dc = GetDC(form->FiltersLine.Handle());
      HGDIOBJ old = SelectObject(dc, form->FiltersLine.Font());
      const std::wstring wide = ui::Widen(text);
      RECT need = {0, 0, r.right - r.left, 0};
      DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(form->FiltersLine.Handle(), dc);
      EXPECT_LE(need.right - need.left, r.right - r.left);
      EXPECT_EQ(r.bottom - r.top, std::max(static_cast<int>(need.bottom), At(13, dpi)));
      // Clear of the buttons below the criteria, in the window.
      RECT client;
      GetClientRect(form->Handle(), &client);
      EXPECT_LE(r.bottom, client.bottom);
      EXPECT_EQ(FontOf(form->FiltersLine.Handle()).lfHeight, -At(11, dpi));
    }
    form->FiltersLine.SetText(ui::FiltersLineText(form->Filters()));
    EXPECT_EQ(uitest::ChildBounds(result->DoubleKeys.Handle()).left, At(159, dpi));
    EXPECT_EQ(FontOf(help->HelpText.Handle()).lfHeight, -At(15, dpi));
    EXPECT_EQ(SendMessageW(form->FoldersListBox.Handle(), LB_GETITEMHEIGHT, 0, 0), At(13, dpi));
    EXPECT_EQ(TreeView_GetIndent(picker->ShellTreeView.Handle()), At(19, dpi));
    // The grid: its place, its rows and its first four columns.
    RECT grid = uitest::ChildBounds(result->DoublesList.Handle());
    EXPECT_EQ(grid.left, At(5, dpi));
    EXPECT_EQ(grid.top, At(52, dpi));
    EXPECT_EQ(FontOf(result->DoublesList.Handle()).lfHeight, -At(11, dpi));
    const int widths[] = {48, 94, 61, 107};
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(result->DoublesList.ColumnWidth(column), At(widths[column], dpi)) << column;
    FileTable = {};
    for (int i = 0; i < 2; ++i) {
      TFileEntry entry;
      entry.FolderIndex = 1;
      FileTable.push_back(entry);
    }
    FolderTable.assign(2, TFolderEntry{});
    result->ShowResult();
    RECT first{}, second{};
    ListView_GetItemRect(result->DoublesList.Handle(), 0, &first, LVIR_BOUNDS);
    ListView_GetItemRect(result->DoublesList.Handle(), 1, &second, LVIR_BOUNDS);
    EXPECT_EQ(second.top - first.top, At(17, dpi));
    FileTable = {};
    FolderTable = {};
    result->ShowResult();
  }

  std::unique_ptr<ui::TAddFolderDialog> picker;
  std::unique_ptr<ui::TFiltersDialog> filters;
  ui::TResultForm* result = nullptr;
};

TEST_F(DpiLayout, TheWindowsAreAtTheDisplaysDpi) {
  const UINT dpi = ExpectedDpi();
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), static_cast<int>(dpi)) << "the prefix's LogPixels";
  ReleaseDC(nullptr, screen);
  for (const ui::TWindow* window :
       std::vector<const ui::TWindow*>{form.get(), result, help.get(), picker.get(), filters.get()}) {
    EXPECT_EQ(window->Dpi(), dpi);
    EXPECT_EQ(ui::WindowDpi(window->Handle()), dpi);
  }
  // Aware of each display's DPI, as the manifest asks (where the system
  // says).
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto context = reinterpret_cast<DPI_AWARENESS_CONTEXT(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  auto awareness = reinterpret_cast<int(WINAPI*)(DPI_AWARENESS_CONTEXT)>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (context && awareness) EXPECT_EQ(awareness(context()), 2);  // DPI_AWARENESS_PER_MONITOR_AWARE
}

// The face a font is drawn in, as the system chose it.
std::wstring FaceDrawn(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return face;
}

TEST_F(DpiLayout, TheFacesTheTablesNameAreTheOnesDrawn) {
  // Not a stand-in of other widths: the prefix has Wine's MS Sans Serif and
  // Arial's metric twin under Arial's name, and Marlett for the captions'
  // buttons.
  EXPECT_EQ(FaceDrawn(form->Label1.Font()), L"MS Sans Serif");
  EXPECT_EQ(FaceDrawn(form->CheckBox3.Font()), L"MS Sans Serif");
  EXPECT_EQ(FaceDrawn(help->HelpText.Font()), L"Arial");
  EXPECT_EQ(FaceDrawn(ui::GetFont(ui::TFontSpec{L"Marlett", 11, false, SYMBOL_CHARSET}, 96)),
            L"Marlett");
}

TEST(DpiManifest, AsksForPerMonitorAwarenessWithTheSystemsAsFallback) {
  // Wine treats every program as aware of each display's DPI, manifest or
  // not: what Windows reads is checked in the manifest itself.
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(self, found)));
  const std::string manifest(text, SizeofResource(self, found));
  auto collapse = [](std::string value) {
    value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == ' '; }),
                value.end());
    return value;
  };
  EXPECT_NE(collapse(manifest).find(
                "<dpiAwarenessxmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                "PerMonitorV2,System</dpiAwareness>"),
            std::string::npos);
  EXPECT_NE(collapse(manifest).find(
                "<dpiAwarexmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
                "true</dpiAware>"),
            std::string::npos);
}

TEST_F(DpiLayout, EveryFigureOfTheTablesTimesTheDpi) {
  const UINT dpi = ExpectedDpi();
  ExpectLaidOutAt(dpi);
  struct TSize {
    const ui::TWindow* Window;
    int Width, Height;
  };
  for (const TSize& s : {TSize{form.get(), 744, 290}, TSize{help.get(), 631, 466},
                         TSize{result, 696, 480}}) {
    RECT r;
    GetWindowRect(s.Window->Handle(), &r);
    EXPECT_EQ(r.right - r.left, At(s.Width, dpi));
    EXPECT_EQ(r.bottom - r.top, At(s.Height, dpi));
  }
  MINMAXINFO info = {};
  SendMessageW(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, At(744, dpi));
  EXPECT_EQ(info.ptMaxTrackSize.y, At(290, dpi));
  RECT client, place;
  GetClientRect(picker->Handle(), &client);
  GetWindowRect(picker->Handle(), &place);
  EXPECT_EQ(client.right, At(291, dpi));
  EXPECT_EQ(client.bottom, At(335, dpi));
  EXPECT_EQ(place.left, At(438, dpi));
  EXPECT_EQ(place.top, At(169, dpi));
  GetClientRect(filters->Handle(), &client);
  EXPECT_EQ(client.right, At(420, dpi));
  EXPECT_EQ(client.bottom, At(318, dpi));
}

TEST_F(DpiLayout, EveryTextFitsItsControl) {
  const UINT dpi = ExpectedDpi();
  // What each kind leaves for its text: a check box its box (13 pixels at
  // 96 DPI) and the gap after it (4), a push button its edges, a group
  // box the frame either side of its caption.
  enum class TKind { Label, Button, CheckBox, Group };
  struct TText {
    const ui::TControl* Control;
    TKind Kind;
    std::string Text;  // empty: the control's own
  };
  auto room = [dpi](TKind kind, int width) {
    switch (kind) {
      case TKind::CheckBox: return width - At(13 + 4, dpi);
      case TKind::Button: return width - 2 * At(3, dpi);
      case TKind::Group: return width - 2 * At(8, dpi);
      default: return width;
    }
  };
  ui::TMainForm& m = *form;
  ui::TResultForm& r = *result;
  const TText texts[] = {
      {&m.Label1, TKind::Label, ""},
      {&m.AddButton, TKind::Button, ""},
      {&m.RemoveButton, TKind::Button, ""},
      {&m.ScanSubfoldersCheckBox, TKind::CheckBox, ""},
      {&m.DoubleIndicationsBox, TKind::Group, ""},
      {&m.CheckBox1, TKind::CheckBox, ""},
      {&m.CheckBox2, TKind::CheckBox, ""},
      {&m.CheckBox3, TKind::CheckBox, ""},
      {&m.FiltersButton, TKind::Button, ""},
      {&m.StartButton, TKind::Button, ""},
      {&m.StartButton, TKind::Button, "Оста&новить сканирование"},  // while scanning
      {&m.AboutButton, TKind::Button, ""},
      {&m.HelpButton, TKind::Button, ""},
      {&m.ResultButton, TKind::Button, ""},
      {&r.Label1, TKind::Label, ""},
      {&r.Label2, TKind::Label, ""},
      {&r.Label3, TKind::Label, ""},
      {&r.Label4, TKind::Label, ""},
      {&r.Button1, TKind::Button, ""},
      {&r.Button2, TKind::Button, ""},
      {&r.Button3, TKind::Button, ""},
      {&r.Button4, TKind::Button, ""},
      {&r.Button5, TKind::Button, ""},
      {&picker->OkButton, TKind::Button, ""},
      {&picker->OkButton, TKind::Button, "Выбрать"},  // the result window's
      {&picker->CancelButton, TKind::Button, ""},
      {&filters->MinSizeLabel, TKind::Label, ""},
      {&filters->MaxSizeLabel, TKind::Label, ""},
      {&filters->SizeHint, TKind::Label, ""},
      {&filters->TakeNamesLabel, TKind::Label, ""},
      {&filters->SkipNamesLabel, TKind::Label, ""},
      {&filters->FoldersLabel, TKind::Label, ""},
      {&filters->AddFolderButton, TKind::Button, ""},
      {&filters->RemoveFolderButton, TKind::Button, ""},
      {&filters->SkipSystemCheckBox, TKind::CheckBox, ""},
      {&filters->OkButton, TKind::Button, ""},
      {&filters->CancelButton, TKind::Button, ""},
      {&filters->ClearButton, TKind::Button, ""},
  };
  for (const TText& t : texts) {
    const std::wstring text = uitest::ShownText(t.Text.empty() ? t.Control->TextW() : ui::Widen(t.Text));
    SCOPED_TRACE(ui::Narrow(text));
    ASSERT_FALSE(text.empty());
    const RECT bounds = uitest::ChildBounds(t.Control->Handle());
    const SIZE size = TextSize(t.Control->Handle(), text);
    EXPECT_LE(size.cx, room(t.Kind, bounds.right - bounds.left));
    EXPECT_LE(size.cy, bounds.bottom - bounds.top);
  }
  // The grid's headers: drawn by the grid, a margin from the left, in
  // their columns' initial widths.
  HWND header = ListView_GetHeader(r.DoublesList.Handle());
  for (int column = 0; column < 5; ++column) {
    const std::wstring& text = r.DoublesList.HeaderText(column);
    SCOPED_TRACE(ui::Narrow(text));
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    ASSERT_TRUE(Header_GetItem(header, column, &item));
    EXPECT_TRUE(item.fmt & HDF_OWNERDRAW);
    RECT cell{};
    Header_GetItemRect(header, column, &cell);
    EXPECT_LE(TextSize(header, text).cx + At(ui::TGrid::kTextMargin, dpi), cell.right - cell.left);
  }
}

TEST_F(DpiLayout, TheResultWindowsResizeRuleScales) {
  const UINT dpi = ExpectedDpi();
  ui::TResultForm& r = *result;
  const int s = At(48, dpi) + At(94, dpi) + At(61, dpi) + At(107, dpi) + 5 * ui::TGrid::kLineWidth;
  const struct {
    int Width, Height;
    bool FolderFills;
  } cases[] = {{696, 480, true}, {900, 300, true}, {320, 200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    SetWindowPos(r.Handle(), nullptr, 0, 0, At(c.Width, dpi), At(c.Height, dpi),
                 SWP_NOMOVE | SWP_NOZORDER);
    ui::ProcessPendingMessages();
    RECT client{};
    GetClientRect(r.Handle(), &client);
    const RECT grid = uitest::ChildBounds(r.DoublesList.Handle());
    EXPECT_EQ(grid.right, client.right - At(5, dpi));
    EXPECT_EQ(grid.bottom, client.bottom - At(5, dpi));
    const int gridClient = r.DoublesList.ClientWidth();
    EXPECT_EQ(gridClient > s, c.FolderFills);
    EXPECT_EQ(r.DoublesList.ColumnWidth(4), c.FolderFills ? gridClient - s : s);
  }
  SetWindowPos(r.Handle(), nullptr, 0, 0, At(696, dpi), At(480, dpi), SWP_NOMOVE | SWP_NOZORDER);
  ui::ProcessPendingMessages();
}

// The width of an icon's picture; false when the system gives no picture.
bool IconWidth(HICON icon, int& width) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return false;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  width = bitmap.bmWidth;
  return true;
}

// The picture a button shows, at n x n pixels on white.
std::vector<COLORREF> Pixels(HICON icon, int n) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, n, n);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, n, n};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIconEx(dc, 0, 0, icon, n, n, 0, nullptr, DI_NORMAL);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// A drawing of the resources at n x n pixels, taken pixel by pixel.
std::vector<COLORREF> Drawing(int resource, int n) {
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HBITMAP drawing = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                                                    MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0,
                                                    0, LR_CREATEDIBSECTION));
  BITMAP info{};
  GetObjectW(drawing, sizeof info, &info);
  HBITMAP sized = CreateCompatibleBitmap(screen, n, n);
  HGDIOBJ oldFrom = SelectObject(from, drawing);
  HGDIOBJ oldTo = SelectObject(to, sized);
  SetStretchBltMode(to, COLORONCOLOR);
  StretchBlt(to, 0, 0, n, n, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) pixels.push_back(GetPixel(to, x, y));
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteObject(sized);
  DeleteObject(drawing);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  return pixels;
}

TEST_F(DpiLayout, PicturesAtTheDpiFromTheLargerDrawingsFrom150Percent) {
  const UINT dpi = ExpectedDpi();
  const int n = At(16, dpi);
  const bool large = dpi >= 144;
  const struct {
    const ui::TPictureButton* Button;
    int Resource;
  } buttons[] = {{&result->SpeedButton1, IDB_RESULT_LOAD},
                 {&result->SpeedButton2, IDB_RESULT_SAVE},
                 {&result->SpeedButton3, IDB_RESULT_OPENFILE},
                 {&result->SpeedButton4, IDB_RESULT_OPENFOLDER},
                 {&result->SpeedButton5, IDB_RESULT_REMOVE},
                 {&result->SpeedButton6, IDB_RESULT_DELETE}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Resource);
    auto icon = reinterpret_cast<HICON>(SendMessageW(b.Button->Handle(), BM_GETIMAGE, IMAGE_ICON, 0));
    ASSERT_NE(icon, nullptr);
    int width = 0;
    ASSERT_TRUE(IconWidth(icon, width));
    EXPECT_EQ(width, n);
    // Pixel for pixel the drawing of its size class (fuchsia: see-through).
    const std::vector<COLORREF> shown = Pixels(icon, n);
    const std::vector<COLORREF> drawn =
        Drawing(b.Resource + (large ? IDB_RESULT_LARGE : 0), n);
    int differ = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (drawn[i] != RGB(255, 0, 255) && drawn[i] != shown[i]) ++differ;
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(DpiLayout, AWindowMovedToADisplayOfAnotherDpiLaysItselfOut) {
  const UINT dpi = ExpectedDpi();
  const UINT other = dpi == 192 ? 96 : 192;
  // The user's widths of the grid's columns go along, in proportion.
  ListView_SetColumnWidth(result->DoublesList.Handle(), 1, At(120, dpi));
  form->ShowOperation("Сканирование прервано");
  std::vector<ui::TWindow*> windows = {form.get(), result, help.get(), picker.get(), filters.get()};
  auto move = [&](UINT to) {
    for (ui::TWindow* window : windows) {
      RECT r;
      GetWindowRect(window->Handle(), &r);
      const UINT from = window->Dpi();
      RECT suggested = {r.left, r.top, r.left + MulDiv(r.right - r.left, to, from),
                        r.top + MulDiv(r.bottom - r.top, to, from)};
      SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(to, to),
                   reinterpret_cast<LPARAM>(&suggested));
    }
    ui::ProcessPendingMessages();
  };
  auto check = [&](UINT at) {
    SCOPED_TRACE(at);
    for (const TPlace& place : Places()) {
      SCOPED_TRACE(place.Control->Text());
      ExpectAt(place, at);
    }
    EXPECT_EQ(FontOf(help->HelpText.Handle()).lfHeight, -At(15, at));
    EXPECT_EQ(SendMessageW(form->FoldersListBox.Handle(), LB_GETITEMHEIGHT, 0, 0), At(13, at));
    EXPECT_EQ(TreeView_GetIndent(picker->ShellTreeView.Handle()), At(19, at));
    EXPECT_EQ(result->DoublesList.ColumnWidth(0), At(48, at));
    EXPECT_EQ(result->DoublesList.ColumnWidth(1), At(120, at));
    // Held at its size, at the new DPI.
    RECT frame;
    GetWindowRect(form->Handle(), &frame);
    EXPECT_EQ(frame.right - frame.left, At(744, at));
    EXPECT_EQ(frame.bottom - frame.top, At(290, at));
    MINMAXINFO info = {};
    SendMessageW(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxTrackSize.x, At(744, at));
    // The progress label after the phase label, 15 pixels on.
    EXPECT_EQ(form->ProgressStaus.Left(), form->OperationName.Width() + At(15, at));
    // The help text and the grid fill their windows.
    RECT client;
    GetClientRect(help->Handle(), &client);
    EXPECT_EQ(uitest::ChildBounds(help->HelpText.Handle()).right, client.right);
    GetClientRect(result->Handle(), &client);
    EXPECT_EQ(uitest::ChildBounds(result->DoublesList.Handle()).right, client.right - At(5, at));
    auto icon = reinterpret_cast<HICON>(
        SendMessageW(result->SpeedButton1.Handle(), BM_GETIMAGE, IMAGE_ICON, 0));
    int width = 0;
    ASSERT_TRUE(IconWidth(icon, width));
    EXPECT_EQ(width, At(16, at));
  };
  move(other);
  check(other);
  move(dpi);
  check(dpi);
  ListView_SetColumnWidth(result->DoublesList.Handle(), 1, At(94, dpi));
  SetWindowPos(result->Handle(), nullptr, 0, 0, At(696, dpi), At(480, dpi),
               SWP_NOMOVE | SWP_NOZORDER);
  ui::ProcessPendingMessages();
}

}  // namespace
