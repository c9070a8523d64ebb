#include "ui/Grid.h"

#include <algorithm>

namespace ui {

namespace {
constexpr UINT kMendSelectionMessage = WM_APP + 0x51;
constexpr UINT_PTR kSubclassId = 1;
}  // namespace

bool TGrid::Create(TWindow& form, int left, int top, int width, int height, int rowHeight) {
  if (!CreateIn(form, WC_LISTVIEWW, WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                WS_EX_CLIENTEDGE, left, top, width, height, ""))
    return false;
  ListView_SetExtendedListViewStyle(handle_, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT |
                                                 LVS_EX_DOUBLEBUFFER);
  rowHeight_ = rowHeight;
  SetRowHeight(Scale(rowHeight));
  SetRowCount(0);
  SetWindowSubclass(handle_, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  return true;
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
  const int count = static_cast<int>(ListView_GetSelectedCount(handle_));
  top = first;
  bottom = first + std::max(count, 1) - 1;
  return true;
}

void TGrid::ClearSelection() {
  if (ListView_GetSelectedCount(handle_) == 0) return;
  // A list of rows drawn on demand forgets the selection of the rows it
  // loses: emptying it for a moment clears any selection at once, where
  // clearing row by row costs time for each selected row.
  const int rows = RowCount();
  ListView_SetItemCountEx(handle_, 0, LVSICF_NOSCROLL);
  ListView_SetItemCountEx(handle_, rows, LVSICF_NOSCROLL);
  if (ListView_GetSelectedCount(handle_) != 0) ListView_SetItemState(handle_, -1, 0, LVIS_SELECTED);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TGrid::SelectRun(int top, int bottom) {
  const int rows = RowCount();
  if (rows <= 0) return;
  top = std::clamp(top, 0, rows - 1);
  bottom = std::clamp(bottom, top, rows - 1);
  selecting_ = true;
  ClearSelection();
  for (int row = top; row <= bottom; ++row)
    ListView_SetItemState(handle_, row, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(handle_, top, LVIS_FOCUSED, LVIS_FOCUSED);
  ListView_SetSelectionMark(handle_, top);
  ListView_EnsureVisible(handle_, top, FALSE);
  selecting_ = false;
}

void TGrid::MendSelection() {
  const int first = ListView_GetNextItem(handle_, -1, LVNI_SELECTED);
  if (first < 0) return;
  const int count = static_cast<int>(ListView_GetSelectedCount(handle_));
  const int last = first + count - 1;
  const bool lastSelected = ListView_GetItemState(handle_, last, LVIS_SELECTED) != 0;
  if (lastSelected && ListView_GetNextItem(handle_, last, LVNI_SELECTED) < 0) return;
  int end = last;
  for (int next = ListView_GetNextItem(handle_, last, LVNI_SELECTED); next >= 0;
       next = ListView_GetNextItem(handle_, next, LVNI_SELECTED))
    end = next;
  // Only the rows of the gaps change.
  selecting_ = true;
  for (int row = first; row <= end; ++row)
    if (ListView_GetItemState(handle_, row, LVIS_SELECTED) == 0)
      ListView_SetItemState(handle_, row, LVIS_SELECTED, LVIS_SELECTED);
  selecting_ = false;
}

int TGrid::ItemAt(LPARAM point) const {
  LVHITTESTINFO hit{};
  hit.pt.x = static_cast<short>(LOWORD(point));
  hit.pt.y = static_cast<short>(HIWORD(point));
  return ListView_SubItemHitTest(handle_, &hit);
}

TMessageResult TGrid::Notify(NMHDR& header) {
  switch (header.code) {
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
    case LVN_ODSTATECHANGED:
      // Checked once the list has finished changing the selection.
      if (!selecting_ && !mendPosted_) {
        mendPosted_ = true;
        PostMessageW(handle_, kMendSelectionMessage, 0, 0);
      }
      return 0;
    case NM_DBLCLK:
      if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0) OnDoubleClick.Raise();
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

LRESULT CALLBACK TGrid::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR self) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, SubclassProc, kSubclassId);
  return reinterpret_cast<TGrid*>(self)->OnMessage(message, wParam, lParam);
}

LRESULT TGrid::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMendSelectionMessage:
      mendPosted_ = false;
      MendSelection();
      return 0;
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
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A click with Ctrl would add or take away one row and could leave a
      // gap: it extends the run to the clicked row instead, as a click with
      // Shift from the run's far end does.
      if (wParam & MK_CONTROL) {
        wParam &= ~static_cast<WPARAM>(MK_CONTROL);
        const int row = ItemAt(lParam);
        int top = 0, bottom = 0;
        if (row >= 0 && SelectedRun(top, bottom)) {
          if (row >= top && row <= bottom) {
            ::SetFocus(handle_);
            return 0;  // inside the run: the run stays as it is
          }
          ListView_SetSelectionMark(handle_, row < top ? bottom : top);
          wParam |= MK_SHIFT;
        }
      }
      break;
    case WM_KEYDOWN:
      // Ctrl+Space takes one row in or out; Ctrl+Shift with a move adds a
      // second run: neither is offered.
      if (GetKeyState(VK_CONTROL) < 0 && (wParam == VK_SPACE || GetKeyState(VK_SHIFT) < 0))
        return 0;
      break;
    default:
      break;
  }
  return DefSubclassProc(handle_, message, wParam, lParam);
}

}  // namespace ui
