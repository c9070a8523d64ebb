#include "ui/layer/Grid.h"

#include <usp10.h>

#include "platform/Platform.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ui {

namespace {
constexpr UINT kSelectionChangedMessage = WM_APP + 0x51;
constexpr UINT kAdoptSelectionMessage = WM_APP + 0x52;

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
  selection_.Resize(RowCount());
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  listProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GridProc)));
  return true;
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

// ---- the set of rows ------------------------------------------------------------

void TGrid::TRowBits::Resize(int rows) {
  rows = std::max(rows, 0);
  if (rows < size_) {
    Assign(rows, size_ - 1, false);
  }
  words_.resize((static_cast<std::size_t>(rows) + 63) / 64, 0);
  size_ = rows;
}

void TGrid::TRowBits::Clear() {
  std::fill(words_.begin(), words_.end(), 0);
  count_ = 0;
}

bool TGrid::TRowBits::Set(int row, bool in) {
  if (row < 0 || row >= size_ || Test(row) == in) return false;
  words_[Word(row)] ^= std::uint64_t{1} << Bit(row);
  count_ += in ? 1 : -1;
  return true;
}

void TGrid::TRowBits::Assign(int first, int last, bool in) {
  first = std::max(first, 0);
  last = std::min(last, size_ - 1);
  if (first > last) return;
  const std::size_t from = Word(first), to = Word(last);
  for (std::size_t w = from; w <= to; ++w) {
    std::uint64_t mask = ~std::uint64_t{0};
    if (w == from) mask &= ~std::uint64_t{0} << Bit(first);
    if (w == to) mask &= ~std::uint64_t{0} >> (63 - Bit(last));
    const std::uint64_t old = words_[w];
    words_[w] = in ? old | mask : old & ~mask;
    count_ += std::popcount(words_[w]) - std::popcount(old);
  }
}

void TGrid::TRowBits::CopyFrom(const TRowBits& other, int first, int last) {
  for (int row = std::max(first, 0); row <= std::min(last, size_ - 1); ++row) Set(row, other.Test(row));
}

int TGrid::TRowBits::Next(int row) const {
  if (row < 0) row = 0;
  if (row >= size_) return -1;
  std::size_t w = Word(row);
  std::uint64_t bits = words_[w] & (~std::uint64_t{0} << Bit(row));
  while (bits == 0) {
    if (++w == words_.size()) return -1;
    bits = words_[w];
  }
  return static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

int TGrid::TRowBits::Previous(int row) const {
  if (row >= size_) row = size_ - 1;
  if (row < 0) return -1;
  std::size_t w = Word(row);
  std::uint64_t bits = words_[w] & (~std::uint64_t{0} >> (63 - Bit(row)));
  while (bits == 0) {
    if (w-- == 0) return -1;
    bits = words_[w];
  }
  return static_cast<int>(w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits)));
}

void TGrid::TRowBits::AppendTo(std::vector<int>& rows) const {
  for (std::size_t w = 0; w < words_.size(); ++w)
    for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1)
      rows.push_back(static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
}

// ---- the selection ---------------------------------------------------------------

bool TGrid::SelectedRun(int& top, int& bottom) const {
  if (selection_.Count() == 0) return false;
  top = selection_.Next(0);
  bottom = selection_.Previous(selection_.Size() - 1);
  return true;
}

std::vector<int> TGrid::SelectedRows() const {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(selection_.Count()));
  selection_.AppendTo(rows);
  return rows;
}

int TGrid::FocusedRow() const {
  return static_cast<int>(Default(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void TGrid::MoveFocus(int row) {
  if (row < 0 || row >= selection_.Size()) return;
  LVITEMW item{};
  item.stateMask = LVIS_FOCUSED;
  item.state = LVIS_FOCUSED;
  Default(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  ListView_EnsureVisible(handle_, row, FALSE);
}

void TGrid::RowsChanged(int first, int last) {
  SelectionChanged();
  if (first > last) return;
  const int top = ListView_GetTopIndex(handle_);
  const int bottom = top + ListView_GetCountPerPage(handle_);  // the row cut at the bottom too
  first = std::max(first, top);
  last = std::min({last, bottom, selection_.Size() - 1});
  if (first > last) return;
  RECT from{}, to{}, client{};
  if (!ListView_GetItemRect(handle_, first, &from, LVIR_BOUNDS) ||
      !ListView_GetItemRect(handle_, last, &to, LVIR_BOUNDS))
    return;
  GetClientRect(handle_, &client);
  const RECT rows = {client.left, from.top, client.right, to.bottom};
  InvalidateRect(handle_, &rows, FALSE);
}

void TGrid::ReplaceSelection(int first, int last) {
  // The rows that change lie between the first and the last selected of
  // before and after.
  int top = first, bottom = last;
  int oldTop = 0, oldBottom = -1;
  if (SelectedRun(oldTop, oldBottom)) {
    top = first < 0 ? oldTop : std::min(first, oldTop);
    bottom = std::max(last, oldBottom);
  }
  selection_.Clear();
  if (first >= 0) selection_.Assign(first, last, true);
  RowsChanged(top, bottom);
}

void TGrid::ToggleRow(int row) {
  selection_.Set(row, !selection_.Test(row));
  RowsChanged(row, row);
}

void TGrid::AddRun(int first, int last) {
  if (first > last) std::swap(first, last);
  selection_.Assign(first, last, true);
  RowsChanged(first, last);
}

void TGrid::SelectRun(int top, int bottom) {
  const int rows = RowCount();
  if (rows <= 0) return;
  top = std::clamp(top, 0, rows - 1);
  bottom = std::clamp(bottom, top, rows - 1);
  ReplaceSelection(top, bottom);
  anchor_ = top;
  MoveFocus(top);
}

void TGrid::SelectRows(const std::vector<int>& selected) {
  selection_.Clear();
  int first = -1;
  for (const int row : selected) {
    if (!selection_.Set(row, true) || first >= 0) continue;
    first = row;
  }
  InvalidateRect(handle_, nullptr, FALSE);
  SelectionChanged();
  if (first < 0) return;
  anchor_ = first;
  MoveFocus(first);
}

void TGrid::SelectAll() {
  if (RowCount() <= 0) return;
  selection_.Assign(0, selection_.Size() - 1, true);
  InvalidateRect(handle_, nullptr, FALSE);
  SelectionChanged();
}

void TGrid::SelectionChanged() {
  if (changePosted_) return;
  changePosted_ = true;
  PostMessageW(handle_, kSelectionChangedMessage, 0, 0);
}

// ---- the list's messages about the selection -------------------------------------

LRESULT TGrid::ItemState(int row, UINT mask) const {
  LRESULT state = Default(LVM_GETITEMSTATE, static_cast<WPARAM>(row), mask) & ~LRESULT{LVIS_SELECTED};
  if ((mask & LVIS_SELECTED) != 0 && selection_.Test(row)) state |= LVIS_SELECTED;
  return state;
}

LRESULT TGrid::NextItem(int row, UINT flags) const {
  if ((flags & LVNI_SELECTED) == 0) return Default(LVM_GETNEXTITEM, static_cast<WPARAM>(row), flags);
  if ((flags & LVNI_FOCUSED) != 0) {
    const int focus = FocusedRow();
    return focus > row && selection_.Test(focus) ? focus : -1;
  }
  if ((flags & LVNI_ABOVE) != 0) return row <= 0 ? -1 : selection_.Previous(row - 1);
  return selection_.Next(row < 0 ? 0 : row + 1);
}

void TGrid::SetItemState(int row, const LVITEMW& item) {
  if ((item.stateMask & LVIS_SELECTED) != 0) {
    const bool in = (item.state & LVIS_SELECTED) != 0;
    if (row < 0) {
      selection_.Assign(0, selection_.Size() - 1, in);
      InvalidateRect(handle_, nullptr, FALSE);
      SelectionChanged();
    } else if (selection_.Set(row, in)) {
      RowsChanged(row, row);
    }
  }
  LVITEMW rest = item;
  rest.stateMask &= ~static_cast<UINT>(LVIS_SELECTED);
  if (rest.stateMask != 0)
    Default(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rest));
}

void TGrid::AdoptListSelection() {
  adoptPosted_ = false;
  if (Default(LVM_GETSELECTEDCOUNT, 0, 0) == 0) return;
  std::vector<int> rows;
  for (int row = static_cast<int>(Default(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); row >= 0;
       row = static_cast<int>(Default(LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED)))
    rows.push_back(row);
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED;
  Default(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  const int focus = FocusedRow();
  SelectRows(rows);
  if (focus >= 0) MoveFocus(focus);
}

// ---- the mouse and the keys ------------------------------------------------------

namespace {
constexpr UINT_PTR kDragTimer = 0x5347;  // scrolls while a drag is beyond the rows
constexpr UINT kDragTimerMs = 50;
}  // namespace

int TGrid::RowAt(int y, bool dragging) const {
  const int rows = selection_.Size();
  if (rows <= 0) return -1;
  const int top = ListView_GetTopIndex(handle_);
  RECT first{}, client{};
  if (!ListView_GetItemRect(handle_, top, &first, LVIR_BOUNDS)) return -1;
  GetClientRect(handle_, &client);
  const int height = std::max(1, static_cast<int>(first.bottom - first.top));
  // Beyond an edge, a drag reaches a row further the further the mouse is.
  if (y < first.top) return dragging ? std::max(top - 1 - (static_cast<int>(first.top) - y) / height, 0) : -1;
  const int page = std::max(ListView_GetCountPerPage(handle_), 1);
  if (dragging && y >= client.bottom)
    return std::min(top + page + (y - static_cast<int>(client.bottom)) / height, rows - 1);
  const int row = top + (y - static_cast<int>(first.top)) / height;
  if (row < rows) return row;
  return dragging ? rows - 1 : -1;
}

void TGrid::ButtonDown(UINT message, WPARAM keys, POINT at) {
  if (GetFocus() != handle_) ::SetFocus(handle_);
  const int row = RowAt(at.y, false);
  if (row < 0) return;  // below the last row: the selection stays
  const bool control = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
  if (message == WM_RBUTTONDOWN) {
    // A right click on a selected row keeps the selection for its menu.
    if (!selection_.Test(row)) {
      ReplaceSelection(row, row);
      anchor_ = row;
    }
    MoveFocus(row);
    return;
  }
  const int anchor = anchor_ >= 0 && anchor_ < selection_.Size() ? anchor_ : row;
  bool drag = true;
  // A drag with Ctrl keeps what was selected before it.
  dragKeepsBase_ = control && message == WM_LBUTTONDOWN;
  if (dragKeepsBase_) dragBase_ = selection_;
  if (shift && control) {
    AddRun(anchor, row);
  } else if (shift) {
    ReplaceSelection(std::min(anchor, row), std::max(anchor, row));
  } else if (control) {
    ToggleRow(row);
    anchor_ = row;
    drag = selection_.Test(row);  // a row taken out starts no run
  } else {
    ReplaceSelection(row, row);
    anchor_ = row;
  }
  MoveFocus(row);
  if (message != WM_LBUTTONDOWN || !drag) {  // a double click drags nothing
    dragBase_ = TRowBits();
    return;
  }
  // A drag from here selects the run from the anchor to the row under the
  // mouse.
  dragging_ = true;
  dragAnchor_ = shift ? anchor : row;
  dragEnd_ = row;
  dragPoint_ = at;
  SetCapture(handle_);
}

void TGrid::DragTo(POINT at) {
  dragPoint_ = at;
  const int end = RowAt(at.y, true);
  RECT client{};
  GetClientRect(handle_, &client);
  RECT first{};
  const bool beyond = at.y >= client.bottom ||
                      (ListView_GetItemRect(handle_, ListView_GetTopIndex(handle_), &first, LVIR_BOUNDS) &&
                       at.y < first.top);
  if (beyond != dragTimer_) {
    if (beyond)
      SetTimer(handle_, kDragTimer, kDragTimerMs, nullptr);
    else
      KillTimer(handle_, kDragTimer);
    dragTimer_ = beyond;
  }
  if (end < 0 || end == dragEnd_) return;
  const int oldFirst = std::min(dragAnchor_, dragEnd_), oldLast = std::max(dragAnchor_, dragEnd_);
  const int newFirst = std::min(dragAnchor_, end), newLast = std::max(dragAnchor_, end);
  // The rows the run leaves go back to what they were before it.
  auto restore = [this](int first, int last) {
    if (first > last) return;
    if (dragKeepsBase_)
      selection_.CopyFrom(dragBase_, first, last);
    else
      selection_.Assign(first, last, false);
  };
  restore(oldFirst, std::min(oldLast, newFirst - 1));
  restore(std::max(oldFirst, newLast + 1), oldLast);
  selection_.Assign(newFirst, newLast, true);
  dragEnd_ = end;
  RowsChanged(std::min(oldFirst, newFirst), std::max(oldLast, newLast));
  MoveFocus(end);
}

void TGrid::EndDrag() {
  if (!dragging_) return;
  dragging_ = false;
  if (dragTimer_) KillTimer(handle_, kDragTimer);
  dragTimer_ = false;
  dragBase_ = TRowBits();
  if (GetCapture() == handle_) ReleaseCapture();  // after the rest: it comes back as WM_CAPTURECHANGED
}

void TGrid::KeyDown(WORD key, bool control, bool shift) {
  const int rows = selection_.Size();
  if (rows <= 0) return;
  const int focus = FocusedRow();
  const int top = ListView_GetTopIndex(handle_);
  const int page = std::max(ListView_GetCountPerPage(handle_), 1);
  int target = focus;
  switch (key) {
    case VK_UP: target = focus < 0 ? 0 : focus - 1; break;
    case VK_DOWN: target = focus + 1; break;
    // A page: to the row at the edge of the view, from there a page on.
    case VK_PRIOR: target = focus > top ? top : focus - page + 1; break;
    case VK_NEXT: target = focus >= 0 && focus < top + page - 1 ? top + page - 1 : focus + page - 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = rows - 1; break;
    default: return;
  }
  target = std::clamp(target, 0, rows - 1);
  const int anchor = anchor_ >= 0 && anchor_ < rows ? anchor_ : std::max(focus, 0);
  if (control && !shift && (key == VK_HOME || key == VK_END)) {
    // As Home and End: the selection goes with the focus.
    SelectRun(target, target);
    return;
  }
  if (shift && control) {
    AddRun(anchor, target);
  } else if (shift) {
    ReplaceSelection(std::min(anchor, target), std::max(anchor, target));
    anchor_ = anchor;
  } else if (!control) {
    ReplaceSelection(target, target);
    anchor_ = target;
  }
  // Ctrl alone moves the focus only; Space then takes the row in or out.
  MoveFocus(target);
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

namespace {
// A colour part of the way from one to another (weight of to, of 256).
COLORREF Blend(COLORREF from, COLORREF to, int weight) {
  auto mix = [weight](int a, int b) { return static_cast<BYTE>(a + (b - a) * weight / 256); };
  return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
             mix(GetBValue(from), GetBValue(to)));
}

double Luminance(COLORREF c) {
  auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}

double Contrast(COLORREF a, COLORREF b) {
  const double x = Luminance(a), y = Luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
}  // namespace

bool TGrid::RowColours(int row, COLORREF& back, COLORREF& fore) const {
  if (!selection_.Test(row)) return false;
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  if (GetFocus() == handle_) {
    back = highlight;
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
    return true;
  }
  // Without the focus: the highlight halfway to the window's colour, with
  // whichever text colour reads better on it.
  back = Blend(highlight, GetSysColor(COLOR_WINDOW), 128);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  fore = Contrast(back, text) >= Contrast(back, highlightText) ? text : highlightText;
  return true;
}

bool TGrid::DrawScriptCell(const NMLVCUSTOMDRAW& draw, const wchar_t* text) {
  const int row = static_cast<int>(draw.nmcd.dwItemSpec);
  RECT cell{};
  if (!ListView_GetSubItemRect(handle_, row, draw.iSubItem, LVIR_LABEL, &cell)) return false;
  const HDC dc = draw.nmcd.hdc;
  COLORREF back = GetSysColor(COLOR_WINDOW), fore = GetSysColor(COLOR_WINDOWTEXT);
  RowColours(row, back, fore);
  SetBkColor(dc, back);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cell, nullptr, 0, nullptr);
  const int margin = Scale(kTextMargin + 4);
  const int length = lstrlenW(text);
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  if (FAILED(ScriptStringAnalyse(dc, text, length, length * 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK | SSA_CLIP,
                                 std::max<int>(0, static_cast<int>(cell.right - cell.left) - margin), nullptr,
                                 nullptr, nullptr, nullptr, nullptr, &analysis)))
    return false;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  ::SetTextColor(dc, fore);
  SetBkMode(dc, TRANSPARENT);
  const int top = cell.top + (static_cast<int>(cell.bottom - cell.top) - metrics.tmHeight) / 2;
  ScriptStringOut(analysis, cell.left + margin, top, ETO_CLIPPED, &cell, 0, 0, FALSE);
  ScriptStringFree(&analysis);
  return true;
}

LRESULT TGrid::CustomDraw(NMLVCUSTOMDRAW& draw) {
  // The selected rows in the selection's colours (the list itself selects
  // nothing).
  const auto colour = [this, &draw] {
    draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
    RowColours(static_cast<int>(draw.nmcd.dwItemSpec), draw.clrTextBk, draw.clrText);
  };
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      colour();
      return CDRF_NOTIFYSUBITEMDRAW | CDRF_NEWFONT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      colour();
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
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED: {
      // The list selected or dropped rows by itself: its own selection
      // becomes the grid's, once the list is done.
      const bool changed =
          header.code == LVN_ITEMCHANGED
              ? ((reinterpret_cast<const NMLISTVIEW&>(header).uOldState ^
                  reinterpret_cast<const NMLISTVIEW&>(header).uNewState) & LVIS_SELECTED) != 0
              : ((reinterpret_cast<const NMLVODSTATECHANGE&>(header).uOldState ^
                  reinterpret_cast<const NMLVODSTATECHANGE&>(header).uNewState) & LVIS_SELECTED) != 0;
      if (changed && !adoptPosted_) {
        adoptPosted_ = true;
        PostMessageW(handle_, kAdoptSelectionMessage, 0, 0);
      }
      return 0;
    }
    case LVN_ODFINDITEMW:
    case LVN_ODFINDITEMA:
      // A letter typed finds no row: the list would select the row it
      // found in place of the whole selection.
      return LRESULT{-1};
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
  const int focus = FocusedRow();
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

LRESULT TGrid::Default(UINT message, WPARAM wParam, LPARAM lParam) const {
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
      if (wParam == VK_SPACE) {
        // Space (with Ctrl too) takes the focused row in or out, the others
        // stay; Shift+Space selects the run from the anchor to it.
        const int focus = FocusedRow();
        if (focus < 0) return 0;
        if (shift && !control) {
          const int anchor = anchor_ >= 0 && anchor_ < selection_.Size() ? anchor_ : focus;
          ReplaceSelection(std::min(anchor, focus), std::max(anchor, focus));
        } else {
          ToggleRow(focus);
          anchor_ = focus;
        }
        return 0;
      }
      if (OnKeyDown.Bound() && !control && !shift && OnKeyDown.Raise(static_cast<WORD>(wParam)))
        return 0;
      switch (wParam) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
          KeyDown(static_cast<WORD>(wParam), control, shift);
          return 0;
        default:
          break;
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
      // The grid selects by the mouse itself; the list sees no press.
      EndDrag();
      const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ButtonDown(message == WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN : message, wParam, at);
      if (message == WM_LBUTTONDBLCLK && RowAt(at.y, false) >= 0) OnDoubleClick.Raise();
      return 0;
    }
    case WM_MOUSEMOVE:
      if (!dragging_) break;
      if ((wParam & MK_LBUTTON) == 0) {
        EndDrag();
        return 0;
      }
      DragTo({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_TIMER:
      if (wParam != kDragTimer) break;
      if (dragging_) DragTo(dragPoint_);
      return 0;
    case WM_LBUTTONUP:
      if (!dragging_) break;
      EndDrag();
      return 0;
    case WM_RBUTTONUP: {
      // As the default procedure does: the menu where the button came up.
      POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ClientToScreen(handle_, &at);
      SendMessageW(handle_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(handle_), MAKELPARAM(at.x, at.y));
      return 0;
    }
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      // Another window took the mouse: the drag ends where it is.
      if (message == WM_CANCELMODE || reinterpret_cast<HWND>(lParam) != handle_) EndDrag();
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // The selection's colours follow the focus.
      const LRESULT result = Default(message, wParam, lParam);
      InvalidateRect(handle_, nullptr, FALSE);
      return result;
    }
    case WM_CHAR:
      // Space was handled as a key; the list would search for a name with it.
      if (wParam == L' ') return 0;
      break;
    case kAdoptSelectionMessage:
      AdoptListSelection();
      return 0;
    // What the list would tell of its own selection, told of the grid's.
    case LVM_GETITEMSTATE:
      return ItemState(static_cast<int>(wParam), static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT:
      return selection_.Count();
    case LVM_GETNEXTITEM:
      return NextItem(static_cast<int>(wParam), LOWORD(lParam));
    case LVM_SETITEMSTATE:
      if (lParam == 0) break;
      SetItemState(static_cast<int>(wParam), *reinterpret_cast<const LVITEMW*>(lParam));
      return TRUE;
    case LVM_GETITEMW:
    case LVM_GETITEMA: {
      const LRESULT result = Default(message, wParam, lParam);
      auto& item = *reinterpret_cast<LVITEMW*>(lParam);  // the same layout up to the state
      if (result && (item.mask & LVIF_STATE) && (item.stateMask & LVIS_SELECTED) && item.iSubItem == 0)
        item.state = (item.state & ~static_cast<UINT>(LVIS_SELECTED)) |
                     (selection_.Test(item.iItem) ? LVIS_SELECTED : 0);
      return result;
    }
    case LVM_GETSELECTIONMARK:
      return anchor_;
    case LVM_SETSELECTIONMARK: {
      const int old = anchor_;
      anchor_ = static_cast<int>(lParam);
      return old;
    }
    case LVM_SETITEMCOUNT: {
      // Rows past the new count leave the selection.
      const int before = selection_.Count();
      selection_.Resize(static_cast<int>(wParam));
      if (anchor_ >= selection_.Size()) anchor_ = -1;
      if (selection_.Count() != before) SelectionChanged();
      break;
    }
    case LVM_DELETEALLITEMS:
      selection_.Resize(0);
      anchor_ = -1;
      SelectionChanged();
      break;
    default:
      break;
  }
  return Default(message, wParam, lParam);
}

}  // namespace ui
