#include "ui/layer/Grid.h"

#include <usp10.h>

#include "platform/Platform.h"

#include <algorithm>

namespace ui {

namespace {
constexpr UINT kSelectionChangedMessage = WM_APP + 0x51;

}  // namespace

bool TGrid::Create(TWindow& form, int left, int top, int width, int height, int rowHeight) {
  if (!CreateIn(form, WC_LISTVIEWW, WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                WS_EX_CLIENTEDGE, left, top, width, height, ""))
    return false;
  // The label tip: a cell cut by its column shows its whole text when the
  // mouse rests on it.
  ListView_SetExtendedListViewStyle(handle_, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT |
                                                 LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  rowHeight_ = rowHeight;
  SetRowHeight(Scale(rowHeight));
  SetRowCount(0);
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  listProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GridProc)));
  return true;
}

TGrid::TNoRedraw::TNoRedraw(TGrid& grid) : grid_(grid) {
  if (grid_.noRedraw_++ == 0) SendMessageW(grid_.handle_, WM_SETREDRAW, FALSE, 0);
}

TGrid::TNoRedraw::~TNoRedraw() {
  if (--grid_.noRedraw_ > 0) return;
  SendMessageW(grid_.handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(grid_.handle_, nullptr, TRUE);
}

TGrid::~TGrid() {
  if (handle_ && IsWindow(handle_) && listProc_) {
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc_));
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  }
}

void TGrid::SetRowHeight(int pixels) {
  const int rows = RowCount();
  // A report list's rows are as high as its small pictures when those are
  // higher than the text: a one pixel wide, blank picture list sets it.
  auto setPictures = [this](int height) {
    HIMAGELIST old = rowHeightImages_;
    rowHeightImages_ = ImageList_Create(1, height, ILC_COLOR4, 0, 0);
    ListView_SetImageList(handle_, rowHeightImages_, LVSIL_SMALL);
    if (old) ImageList_Destroy(old);
  };
  setPictures(pixels);
  // The list may add to the pictures' height (lines, padding): measure the
  // distance between two rows once and take the excess away (with two rows
  // at least; more are left as they are, with their selection).
  if (rows < 2) SetRowCount(2);
  RECT first{}, second{};
  ListView_GetItemRect(handle_, 0, &first, LVIR_BOUNDS);
  ListView_GetItemRect(handle_, 1, &second, LVIR_BOUNDS);
  const int corrected = pixels - (second.top - first.top - pixels);
  if (second.top - first.top != pixels && corrected > 0) setPictures(corrected);
  if (rows < 2) SetRowCount(rows);
}

void TGrid::ApplyDpi(UINT oldDpi, UINT newDpi) {
  TControl::ApplyDpi(oldDpi, newDpi);
  if (!handle_) return;
  // The columns keep the widths the user gave them, at the new DPI.
  for (int column = 0; column < columns_; ++column)
    SetColumnWidth(column, MulDiv(ColumnWidth(column), static_cast<int>(newDpi),
                                  static_cast<int>(oldDpi)));
  SetRowHeight(Scale(rowHeight_));
}

void TGrid::AddColumn(const wchar_t* text, int width) {
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
  column.fmt = LVCFMT_LEFT;
  column.cx = Scale(width);
  column.pszText = const_cast<wchar_t*>(text);
  column.iSubItem = columns_;
  SendMessageW(handle_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(columns_),
               reinterpret_cast<LPARAM>(&column));
  // The header draws its frame; the grid draws the text in it, as a grid
  // draws its cells: kTextMargin from the left and cut at the right, where
  // the list's header would keep six pixels either side and end a text of
  // a narrow column in an ellipsis (" Группа" in its 48 pixels).
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  item.fmt = HDF_LEFT | HDF_OWNERDRAW;
  Header_SetItem(ListView_GetHeader(handle_), columns_, &item);
  headers_.emplace_back(text);
  ++columns_;
}

int TGrid::ColumnWidth(int column) const { return ListView_GetColumnWidth(handle_, column); }

void TGrid::SetColumnWidth(int column, int width) { ListView_SetColumnWidth(handle_, column, width); }

int TGrid::ClientWidth() const {
  RECT client{};
  GetClientRect(handle_, &client);
  return client.right - client.left;
}

void TGrid::SetRowCount(int count) {
  ListView_SetItemCountEx(handle_, count, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

int TGrid::RowCount() const { return ListView_GetItemCount(handle_); }

bool TGrid::SelectedRun(int& top, int& bottom) const {
  const int first = ListView_GetNextItem(handle_, -1, LVNI_SELECTED);
  if (first < 0) return false;
  top = first;
  // One run is the common case: its last row is count - 1 rows further.
  if (OneRunSelected()) {
    bottom = first + std::max(SelectedCount(), 1) - 1;
    return true;
  }
  bottom = first;
  for (int row = first; row >= 0; row = ListView_GetNextItem(handle_, row, LVNI_SELECTED))
    bottom = row;
  return true;
}

int TGrid::SelectedCount() const { return static_cast<int>(ListView_GetSelectedCount(handle_)); }

std::vector<int> TGrid::SelectedRows() const {
  std::vector<int> rows;
  const int count = SelectedCount();
  if (count <= 0) return rows;
  rows.reserve(static_cast<std::size_t>(count));
  if (count == RowCount()) {
    for (int row = 0; row < count; ++row) rows.push_back(row);
    return rows;
  }
  for (int row = ListView_GetNextItem(handle_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(handle_, row, LVNI_SELECTED))
    rows.push_back(row);
  return rows;
}

int TGrid::FocusedRow() const { return ListView_GetNextItem(handle_, -1, LVNI_FOCUSED); }

bool TGrid::OneRunSelected() const {
  const int count = SelectedCount();
  if (count <= 1) return true;
  const int first = ListView_GetNextItem(handle_, -1, LVNI_SELECTED);
  const int last = first + count - 1;
  return ListView_GetItemState(handle_, last, LVIS_SELECTED) != 0 &&
         ListView_GetNextItem(handle_, last, LVNI_SELECTED) < 0;
}

void TGrid::ClearSelection() {
  if (SelectedCount() == 0) return;
  const bool selecting = selecting_;
  selecting_ = true;
  {
    TNoRedraw noRedraw(*this);
    const int rows = RowCount();
    const int focus = FocusedRow();
    const int mark = ListView_GetSelectionMark(handle_);
    const int topRow = ListView_GetTopIndex(handle_);
    // Emptying the list drops its selection at once. Clearing the rows one
    // by one costs time for each row, and the list keeps a selection's runs
    // in an array from which each run cleared moves all those after it: a
    // rule's half a million rows apart took it minutes under Wine.
    ListView_DeleteAllItems(handle_);
    ListView_SetItemCountEx(handle_, rows, LVSICF_NOSCROLL);
    if (focus >= 0 && focus < rows) ListView_SetItemState(handle_, focus, LVIS_FOCUSED, LVIS_FOCUSED);
    if (mark >= 0 && mark < rows) ListView_SetSelectionMark(handle_, mark);
    // Back to the rows that were in view.
    RECT row{};
    if (topRow > 0 && ListView_GetItemRect(handle_, 0, &row, LVIR_BOUNDS))
      ListView_Scroll(handle_, 0, (topRow - ListView_GetTopIndex(handle_)) * (row.bottom - row.top));
  }
  selecting_ = selecting;
  SelectionChanged();
}

void TGrid::SelectRun(int top, int bottom) {
  const int rows = RowCount();
  if (rows <= 0) return;
  top = std::clamp(top, 0, rows - 1);
  bottom = std::clamp(bottom, top, rows - 1);
  selecting_ = true;
  {
    TNoRedraw noRedraw(*this);
    ClearSelection();
    if (top == 0 && bottom == rows - 1) {
      ListView_SetItemState(handle_, -1, LVIS_SELECTED, LVIS_SELECTED);
    } else {
      for (int row = top; row <= bottom; ++row)
        ListView_SetItemState(handle_, row, LVIS_SELECTED, LVIS_SELECTED);
    }
    ListView_SetItemState(handle_, top, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_SetSelectionMark(handle_, top);
  }
  ListView_EnsureVisible(handle_, top, FALSE);
  selecting_ = false;
  SelectionChanged();
}

void TGrid::SelectRows(const std::vector<int>& selected) {
  const int rows = RowCount();
  if (rows > 0 && selected.size() == static_cast<std::size_t>(rows) && selected.front() == 0 &&
      selected.back() == rows - 1) {
    SelectRun(0, rows - 1);  // every row: one change of the list
    return;
  }
  selecting_ = true;
  int first = -1;
  {
    TNoRedraw noRedraw(*this);
    ClearSelection();
    for (const int row : selected) {
      if (row < 0 || row >= rows) continue;
      if (first < 0) first = row;
      ListView_SetItemState(handle_, row, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (first >= 0) {
      ListView_SetItemState(handle_, first, LVIS_FOCUSED, LVIS_FOCUSED);
      ListView_SetSelectionMark(handle_, first);
    }
  }
  if (first >= 0) ListView_EnsureVisible(handle_, first, FALSE);
  selecting_ = false;
  SelectionChanged();
}

void TGrid::SelectAll() {
  if (RowCount() <= 0) return;
  selecting_ = true;
  {
    TNoRedraw noRedraw(*this);
    ClearSelection();  // many runs go the quick way first
    ListView_SetItemState(handle_, -1, LVIS_SELECTED, LVIS_SELECTED);
  }
  selecting_ = false;
  SelectionChanged();
}

void TGrid::SelectionChanged() {
  if (changePosted_) return;
  changePosted_ = true;
  PostMessageW(handle_, kSelectionChangedMessage, 0, 0);
}

namespace {
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// The face for letters the grid's own font lacks: the first installed of
// the system's interface face (which Windows completes with its fonts for
// every script) and those that a system without it may have.
const std::wstring& FallbackFace() {
  static const std::wstring face = [] {
    const HDC dc = GetDC(nullptr);
    std::wstring chosen = L"Tahoma";
    for (const wchar_t* candidate : {L"Segoe UI", L"DejaVu Sans"}) {
      LOGFONTW wanted{};
      wanted.lfCharSet = DEFAULT_CHARSET;
      lstrcpynW(wanted.lfFaceName, candidate, LF_FACESIZE);
      bool found = false;
      EnumFontFamiliesExW(dc, &wanted, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
      if (found) {
        chosen = candidate;
        break;
      }
    }
    ReleaseDC(nullptr, dc);
    return chosen;
  }();
  return face;
}

// Whether the grid's font, made for the code page, lacks letters of text.
bool NeedsFallbackFont(const wchar_t* text) {
  bool beyond = false;
  for (const wchar_t* c = text; *c != L'\0' && !beyond; ++c) beyond = *c >= 0x80;
  if (!beyond) return false;
  std::string ansi;
  return !platform::ToAnsiExact(text, ansi);
}

bool BeyondBasicPlane(const wchar_t* text) {
  for (const wchar_t* c = text; *c != L'\0'; ++c)
    if (*c >= 0xD800 && *c <= 0xDFFF) return true;
  return false;
}
}  // namespace

bool TGrid::DrawScriptCell(const NMLVCUSTOMDRAW& draw, const wchar_t* text) {
  const int row = static_cast<int>(draw.nmcd.dwItemSpec);
  RECT cell{};
  if (!ListView_GetSubItemRect(handle_, row, draw.iSubItem, LVIR_LABEL, &cell)) return false;
  const HDC dc = draw.nmcd.hdc;
  // The colours the list gives a row: the selection's while it has the
  // focus, a quieter one while it is shown without.
  const bool selected = (ListView_GetItemState(handle_, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  const bool focused = GetFocus() == handle_;
  const int back = !selected ? COLOR_WINDOW : focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
  const int fore = !selected ? COLOR_WINDOWTEXT : focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT;
  FillRect(dc, &cell, GetSysColorBrush(back));
  const int margin = Scale(kTextMargin + 4);
  const int length = lstrlenW(text);
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  if (FAILED(ScriptStringAnalyse(dc, text, length, length * 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK | SSA_CLIP,
                                 std::max<int>(0, static_cast<int>(cell.right - cell.left) - margin), nullptr,
                                 nullptr, nullptr, nullptr, nullptr, &analysis)))
    return false;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  ::SetTextColor(dc, GetSysColor(fore));
  SetBkMode(dc, TRANSPARENT);
  const int top = cell.top + (static_cast<int>(cell.bottom - cell.top) - metrics.tmHeight) / 2;
  ScriptStringOut(analysis, cell.left + margin, top, ETO_CLIPPED, &cell, 0, 0, FALSE);
  ScriptStringFree(&analysis);
  return true;
}

LRESULT TGrid::CustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      // A cell with letters the grid's bitmap font lacks (a file's own name
      // in Greek, Chinese, emoji …) is drawn in a TrueType face of the same
      // size, which the system's font linking completes with the fonts that
      // have them.
      wchar_t text[600] = {};
      if (cellText_) cellText_(static_cast<int>(draw.nmcd.dwItemSpec), draw.iSubItem, text, 600);
      const bool fallback = NeedsFallbackFont(text);
      TFontSpec spec = FontSpec();
      if (fallback) spec.Face = FallbackFace();
      SelectObject(draw.nmcd.hdc, fallback ? GetFont(spec, form_ ? form_->Dpi() : kDesignDpi) : Font());
      // Letters past the first 65,536 (emoji) are drawn by the script
      // engine, whose font fallback finds them; the list's own drawing
      // can't (under Wine it gives boxes).
      if (fallback && BeyondBasicPlane(text) && DrawScriptCell(draw, text)) return CDRF_SKIPDEFAULT;
      return CDRF_NEWFONT;
    }
    default: return CDRF_DODEFAULT;
  }
}

TMessageResult TGrid::Notify(NMHDR& header) {
  switch (header.code) {
    case NM_CUSTOMDRAW:
      return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
    case LVN_GETDISPINFOW: {
      auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
      if ((info.item.mask & LVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0) {
        info.item.pszText[0] = L'\0';
        if (cellText_)
          cellText_(info.item.iItem, info.item.iSubItem, info.item.pszText, info.item.cchTextMax);
      }
      return 0;
    }
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      if (!selecting_ && ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) != 0)
        SelectionChanged();
      return 0;
    }
    case LVN_ODSTATECHANGED:
      if (!selecting_) SelectionChanged();
      return 0;
    case NM_DBLCLK:
      if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0) OnDoubleClick.Raise();
      return 0;
    case NM_RETURN:
      OnEnter.Raise();
      return 0;
    case LVN_COLUMNCLICK:
      return OnColumnClick.Raise(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
    default:
      return NotHandled;
  }
}

POINT TGrid::ContextMenuPoint() const {
  RECT row{};
  const int focus = ListView_GetNextItem(handle_, -1, LVNI_FOCUSED);
  ListView_GetItemRect(handle_, std::max(focus, 0), &row, LVIR_BOUNDS);
  POINT at = {row.left + 8, row.bottom};
  ClientToScreen(handle_, &at);
  return at;
}

LRESULT CALLBACK TGrid::GridProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TGrid*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    const WNDPROC list = self->listProc_;
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list));
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return CallWindowProcW(list, hwnd, message, wParam, lParam);
  }
  return self->OnMessage(message, wParam, lParam);
}

LRESULT TGrid::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(listProc_, handle_, message, wParam, lParam);
}

LRESULT TGrid::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kSelectionChangedMessage:
      changePosted_ = false;
      OnSelectionChange.Raise();
      return 0;
    case WM_GETDLGCODE:
      // Enter reaches the list (it opens the selected files).
      if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
          wParam == VK_RETURN)
        return Default(message, wParam, lParam) | DLGC_WANTMESSAGE;
      break;
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (draw->CtlType != ODT_HEADER || draw->itemID >= headers_.size()) break;
      const std::wstring& text = headers_[draw->itemID];
      RECT r = draw->rcItem;
      r.left += Scale(kTextMargin);
      HGDIOBJ old = SelectObject(
          draw->hDC, reinterpret_cast<HFONT>(SendMessageW(draw->hwndItem, WM_GETFONT, 0, 0)));
      SetBkMode(draw->hDC, TRANSPARENT);
      ::SetTextColor(draw->hDC, GetSysColor(COLOR_BTNTEXT));
      DrawTextW(draw->hDC, text.c_str(), static_cast<int>(text.size()), &r,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(draw->hDC, old);
      return TRUE;
    }
    case WM_KEYDOWN: {
      const bool control = GetKeyState(VK_CONTROL) < 0;
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      const bool alt = GetKeyState(VK_MENU) < 0;
      if (alt) break;
      if (control && !shift && wParam == 'A') {
        SelectAll();
        return 0;
      }
      if (!control && !shift && wParam == VK_SPACE) {
        // Space takes the focused row in or out, the others stay.
        const int focus = FocusedRow();
        if (focus >= 0) {
          const bool selected = ListView_GetItemState(handle_, focus, LVIS_SELECTED) != 0;
          ListView_SetItemState(handle_, focus, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
          ListView_SetSelectionMark(handle_, focus);
        }
        return 0;
      }
      if (control && !shift && (wParam == VK_HOME || wParam == VK_END)) {
        // As Home and End: the selection goes with the focus.
        const int row = wParam == VK_HOME ? 0 : RowCount() - 1;
        SelectRun(row, row);
        return 0;
      }
      if (OnKeyDown.Bound() && !control && !shift && OnKeyDown.Raise(static_cast<WORD>(wParam)))
        return 0;
      // A move without Ctrl selects anew: many runs go the quick way first.
      if (!control && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR ||
                       wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END) &&
          !OneRunSelected())
        ClearSelection();
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // So does a click without Ctrl on a row (a right click on a selected
      // row keeps the selection for its menu).
      if (!(wParam & MK_CONTROL) && !OneRunSelected()) {
        LVHITTESTINFO hit{};
        hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const int row = ListView_HitTest(handle_, &hit);
        if (message == WM_LBUTTONDOWN ||
            (row >= 0 && ListView_GetItemState(handle_, row, LVIS_SELECTED) == 0))
          ClearSelection();
      }
      break;
    case WM_CHAR:
      // Space was handled as a key; the list would search for a name with it.
      if (wParam == L' ') return 0;
      break;
    default:
      break;
  }
  return Default(message, wParam, lParam);
}

}  // namespace ui
