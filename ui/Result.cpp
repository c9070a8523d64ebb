#include "ui/Result.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/Shared.h"
#include "engine/TableEdit.h"
#include "ui/Menu.h"
#include "ui/ResultActions.h"
#include "ui/ResultFile.h"
#include "ui/ResultText.h"

TResultForm* ResultForm = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"TResultForm";
constexpr wchar_t kProgramTitle[] = L"Сверкол";
constexpr int kWidth = 696, kHeight = 480;
constexpr int kRowHeight = 17;

struct TColumn {
  const wchar_t* Header;
  int Width;
};
constexpr TColumn kColumns[] = {
    {L" Группа", 48}, {L" Имя", 94}, {L" Размер", 61}, {L" Время", 107}, {L" Папка", 90}};

HFONT MakeFont(int weight) {
  return CreateFontW(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                     L"MS Sans Serif");
}

HWND MakeChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
               int left, int top, int width, int height, HFONT font) {
  HWND child = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, left, top, width,
                               height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                               nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

HWND MakeLabel(HWND parent, const wchar_t* text, int left, int top, int width, int height,
               HFONT font) {
  return MakeChild(parent, L"STATIC", text, SS_LEFT | SS_NOPREFIX, 0, left, top, width, height,
                   font);
}

HWND MakeButton(HWND parent, const wchar_t* text, int id, int left, int top, int width,
                int height, HFONT font) {
  return MakeChild(parent, L"BUTTON", text, WS_TABSTOP | BS_PUSHBUTTON, id, left, top, width,
                   height, font);
}

void AppendNumber(wchar_t* buffer, int capacity, long long value) {
  std::swprintf(buffer, static_cast<std::size_t>(capacity), L"%lld", value);
}

}  // namespace

// ---- the window ------------------------------------------------------------

TResultForm::TResultForm(HINSTANCE instance) : instance_(instance) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    registered = true;
  }
  font_ = MakeFont(FW_NORMAL);
  boldFont_ = MakeFont(FW_BOLD);
  pictures_.Load(instance);

  const int left = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  CreateWindowExW(0, kClassName, L"Результат", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top,
                  kWidth, kHeight, nullptr, nullptr, instance, this);
}

TResultForm::~TResultForm() {
  if (handle_) DestroyWindow(handle_);
  if (PopupMenu) DestroyMenu(PopupMenu);
  DeleteObject(font_);
  DeleteObject(boldFont_);
}

void TResultForm::CreateControls() {
  HWND w = handle_;
  Label2 = MakeLabel(w, L"Результат:", 7, 8, 55, 13, font_);
  SpeedButton1.Create(w, kLoadFromFile, 64, 4, 23, 22, pictures_.Icon(TPicture::Load));
  SpeedButton2.Create(w, kSaveToFile, 91, 4, 23, 22, pictures_.Icon(TPicture::Save));
  Label3 = MakeLabel(w, L"Файл:", 125, 8, 32, 13, font_);
  SpeedButton3.Create(w, kOpen, 160, 4, 23, 22, pictures_.Icon(TPicture::OpenFile));
  SpeedButton4.Create(w, kOpenFolder, 187, 4, 23, 22, pictures_.Icon(TPicture::OpenFolder));
  SpeedButton5.Create(w, kDeleteFromList, 214, 4, 23, 22, pictures_.Icon(TPicture::Remove));
  SpeedButton6.Create(w, kDeleteToRecyle, 241, 4, 23, 22, pictures_.Icon(TPicture::Delete));
  Label4 = MakeLabel(w, L"Сортировка:", 275, 8, 63, 13, font_);
  Button1 = MakeButton(w, L"Группа", kByGroup, 341, 5, 50, 20, font_);
  Button2 = MakeButton(w, L"Имя", kByName, 395, 5, 38, 20, font_);
  Button3 = MakeButton(w, L"Размер", kBySize, 437, 5, 55, 20, font_);
  Button4 = MakeButton(w, L"Время", kByTime, 496, 5, 48, 20, font_);
  Button5 = MakeButton(w, L"Папка", kByFolder, 548, 5, 47, 20, font_);
  Label1 = MakeLabel(w, L"Признаки дублирования: ", 8, 32, 154, 13, boldFont_);
  DoubleKeys = MakeLabel(w, L"", 159, 32, 158, 13, boldFont_);

  DoublesList.Create(w, kDoublesListId, 5, 52, 676, 368, font_, kRowHeight);
  for (const TColumn& column : kColumns) DoublesList.AddColumn(column.Header, column.Width);
  DoublesList.SetCellText([this](int row, int column, wchar_t* buffer, int capacity) {
    CellText(row, column, buffer, capacity);
  });
  DoublesList.OnDoubleClick = [this] { OpenClick(); };

  MainMenu = CreateMenu();
  TMenu::AppendPopup(MainMenu, L"Результат",
                     TMenu::Popup({{kLoadFromFile, L"Загрузить из файла", true, TPicture::Load},
                                   {kSaveToFile, L"Сохранить в файл", true, TPicture::Save},
                                   {kCloseResult, L"Закрыть"}}));
  TMenu::AppendPopup(MainMenu, L"Файл",
                     TMenu::Popup({{kOpen, L"Открыть", true, TPicture::OpenFile},
                                   {kOpenFolder, L"Открыть папку", true, TPicture::OpenFolder},
                                   {kDeleteFromList, L"Удалить из списка", true, TPicture::Remove},
                                   {kDeleteToRecyle, L"Удалить с диска", true, TPicture::Delete}}));
  TMenu::AppendPopup(MainMenu, L"Сортировка",
                     TMenu::Popup({{kByGroup, L"По группе"},
                                   {kByName, L"По имени"},
                                   {kBySize, L"По размеру"},
                                   {kByTime, L"По времени"},
                                   {kByFolder, L"По папке"}}));
  SetMenu(w, MainMenu);
  PopupMenu = TMenu::Popup({{kOpen, L"Открыть файл", true, TPicture::OpenFile},
                            {kOpenFolder, L"Открыть папку", true, TPicture::OpenFolder},
                            {kDeleteFromList, L"Удалить из списка", true, TPicture::Remove},
                            {kDeleteToRecyle, L"Удалить с диска", true, TPicture::Delete}});
}

void TResultForm::ShowModal(HWND owner) {
  if (modal_) return;
  modal_ = true;
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  FormShow();
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  SetFocus(DoublesList.Handle());
  MSG message;
  while (modal_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  modal_ = false;
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  ShowWindow(handle_, SW_HIDE);
}

LRESULT CALLBACK TResultForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TResultForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<TResultForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->handle_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT TResultForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      return 0;
    case WM_SIZE:
      if (DoublesList.Handle()) FormResize();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == 0) OnCommand(LOWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      LRESULT result = 0;
      if (header->hwndFrom == DoublesList.Handle() && DoublesList.Notify(header, result))
        return result;
      break;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == DoublesList.Handle()) {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam == -1) {  // from the keyboard: below the focused row
          RECT row{};
          const int focus = ListView_GetNextItem(DoublesList.Handle(), -1, LVNI_FOCUSED);
          ListView_GetItemRect(DoublesList.Handle(), std::max(focus, 0), &row, LVIR_BOUNDS);
          at = {row.left + 8, row.bottom};
          ClientToScreen(DoublesList.Handle(), &at);
        }
        TrackPopupMenu(PopupMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, handle_,
                       nullptr);
        return 0;
      }
      break;
    case WM_MEASUREITEM:
      if (TMenu::MeasurePicture(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_DRAWITEM:
      if (TMenu::DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), pictures_))
        return TRUE;
      break;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == DoubleKeys) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_CLOSE:
      CloseResultClick();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

void TResultForm::OnCommand(int id) {
  switch (id) {
    case kLoadFromFile: LoadFromFileClick(); break;
    case kSaveToFile: SaveToFileClick(); break;
    case kCloseResult: CloseResultClick(); break;
    case kOpen: OpenClick(); break;
    case kOpenFolder: OpenFolderClick(); break;
    case kDeleteFromList: DeleteFromListClick(); break;
    case kDeleteToRecyle: DeleteToRecyleClick(); break;
    case kByGroup: ByGroupClick(); break;
    case kByName: ByNameClick(); break;
    case kBySize: BySizeClick(); break;
    case kByTime: ByTimeClick(); break;
    case kByFolder: ByFolderClick(); break;
    default: break;
  }
}

// ---- showing the tables ----------------------------------------------------------

void TResultForm::FormShow() { ShowResult(); }

void TResultForm::FormResize() {
  RECT client{};
  GetClientRect(handle_, &client);
  const int left = 5, top = 52;
  MoveWindow(DoublesList.Handle(), left, top, std::max(0, int(client.right) - left - 5),
             std::max(0, int(client.bottom) - top - 5), TRUE);
  int sum = 5 * TGrid::kLineWidth;
  for (int column = 0; column < 4; ++column) sum += DoublesList.ColumnWidth(column);
  const int gridWidth = DoublesList.ClientWidth();
  DoublesList.SetColumnWidth(4, sum < gridWidth ? gridWidth - sum : sum);
}

void TResultForm::ShowResult() {
  std::wstring keys;
  if (MatchCriteria.SameName) keys += L" Имя";
  if (MatchCriteria.SameSize) keys += L" Размер";
  if (MatchCriteria.SameContent) keys += L" Содержимое";
  SetWindowTextW(DoubleKeys, keys.c_str());
  SizeDoubleKeys();

  dateTimeText_.Refresh();
  // An empty table shows one blank row under the header.
  const int rows = static_cast<int>(std::max<std::size_t>(FileTable.size(), 1));
  DoublesList.SetRowCount(rows);
  // The grid always has a selected run inside its rows, as it had before
  // where that still fits.
  int top = 0, bottom = 0;
  if (!DoublesList.SelectedRun(top, bottom))
    DoublesList.SelectRun(0, 0);
  else if (bottom >= rows)
    DoublesList.SelectRun(std::min(top, rows - 1), rows - 1);
}

void TResultForm::SizeDoubleKeys() {
  wchar_t text[64] = {};
  const int length = GetWindowTextW(DoubleKeys, text, 64);
  HDC dc = GetDC(DoubleKeys);
  HGDIOBJ old = SelectObject(dc, boldFont_);
  SIZE size{};
  GetTextExtentPoint32W(dc, text, length, &size);
  SelectObject(dc, old);
  ReleaseDC(DoubleKeys, dc);
  SetWindowPos(DoubleKeys, nullptr, 0, 0, size.cx, 13, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TResultForm::CellText(int row, int column, wchar_t* buffer, int capacity) const {
  if (row < 0 || static_cast<std::size_t>(row) >= FileTable.size()) return;
  const TFileEntry& entry = FileTable[static_cast<std::size_t>(row)];
  switch (column) {
    case 0: AppendNumber(buffer, capacity, entry.Group); break;
    case 1: AnsiToWide(entry.Name.View(), buffer, capacity); break;
    case 2: AppendNumber(buffer, capacity, entry.Size); break;
    case 3: {
      const std::wstring text = dateTimeText_.Format(entry.Time);
      const std::size_t n = text.copy(buffer, static_cast<std::size_t>(capacity - 1));
      buffer[n] = L'\0';
      break;
    }
    case 4: AnsiToWide(BuildFolderPath(entry.FolderIndex), buffer, capacity); break;
    default: break;
  }
}

bool TResultForm::SelectionRange(std::uint32_t& first, std::uint32_t& last) const {
  int top = 0, bottom = 0;
  if (FileTable.empty() || !DoublesList.SelectedRun(top, bottom)) return false;
  const int lastIndex = static_cast<int>(FileTable.size()) - 1;
  if (top > lastIndex) return false;
  first = static_cast<std::uint32_t>(top);
  last = static_cast<std::uint32_t>(std::min(bottom, lastIndex));
  return true;
}

// ---- sorting and closing ---------------------------------------------------------

void TResultForm::SortBy(const char* key) {
  SortFiles(key);
  ShowResult();
}

void TResultForm::ByGroupClick() { SortBy("Double"); }
void TResultForm::ByNameClick() { SortBy("Name"); }
void TResultForm::BySizeClick() { SortBy("Size"); }
void TResultForm::ByTimeClick() { SortBy("Time"); }
void TResultForm::ByFolderClick() { SortBy("Folder"); }

void TResultForm::CloseResultClick() {
  if (modal_)
    modal_ = false;  // the modal loop hides the window
  else
    ShowWindow(handle_, SW_HIDE);
}

// ---- commands on the selected rows -----------------------------------------------

void TResultForm::OpenClick() {
  std::uint32_t first = 0, last = 0;
  if (!SelectionRange(first, last)) return;
  for (std::uint32_t i = first; i <= last; ++i) ShellOpenFunction(handle_, FileEntryPath(FileTable[i]));
}

void TResultForm::OpenFolderClick() {
  std::uint32_t first = 0, last = 0;
  if (!SelectionRange(first, last)) return;
  for (std::uint32_t i = first; i <= last; ++i)
    ShellOpenFunction(handle_, BuildFolderPath(FileTable[i].FolderIndex));
}

void TResultForm::DeleteFromListClick() {
  std::uint32_t first = 0, last = 0;
  if (!SelectionRange(first, last)) return;
  RemoveFileEntries(first, last - first + 1);
  DoublesList.SelectRun(static_cast<int>(first), static_cast<int>(first));
  ShowResult();
}

void TResultForm::DeleteToRecyleClick() {
  std::uint32_t first = 0, last = 0;
  if (!SelectionRange(first, last)) return;
  const std::uint32_t count = last - first + 1;
  RecycleFiles(handle_, RecycleList(first, count));
  DropMissingFileEntries(first, count);
  DoublesList.SelectRun(static_cast<int>(first), static_cast<int>(first));
  ShowResult();
}

// ---- result files ----------------------------------------------------------------

namespace {
void ShowFileError(HWND owner, const std::string& text) {
  const std::wstring message = AnsiToWide(text) + L".";
  MessageBoxW(owner, message.c_str(), kProgramTitle, MB_OK | MB_ICONERROR);
}
}  // namespace

void TResultForm::SaveToFileClick() {
  if (FileTable.empty()) return;
  if (!SaveResultDialog.Execute(handle_)) return;
  const TResultFileOutcome outcome = SaveResultFile(WideToAnsi(SaveResultDialog.FileName()));
  if (!outcome.Done) ShowFileError(handle_, outcome.ErrorText);
}

void TResultForm::LoadFromFileClick() {
  if (!OpenResultDialog.Execute(handle_)) return;
  const TResultFileOutcome outcome = LoadResultFile(WideToAnsi(OpenResultDialog.FileName()));
  if (outcome.WrongType) {
    MessageBoxW(handle_, L"Неверный тип файла", kProgramTitle, MB_OK);
    return;
  }
  if (!outcome.Done) ShowFileError(handle_, outcome.ErrorText);
  // Whatever the load left in the tables is what the grid shows.
  DoublesList.SelectRun(0, 0);
  ShowResult();
}

// ---- the program's view ----------------------------------------------------------

void CreateResultForm(HINSTANCE instance) {
  if (ResultForm == nullptr) ResultForm = new TResultForm(instance);
}

void ShowResultFormModal(HWND owner) {
  if (ResultForm) ResultForm->ShowModal(owner);
}

HWND ResultFormHandle() { return ResultForm ? ResultForm->Handle() : nullptr; }
