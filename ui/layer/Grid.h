// A grid of text cells: a virtual report list whose rows are drawn on demand
// from whoever supplies the cell texts, with a header row, lines between cells,
// any set of whole rows selected as in every Windows list (click, Shift and
// Ctrl with the mouse or the arrows, Space, Ctrl+A), and resizable columns.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/layer/Controls.h"

namespace ui {

class TGrid : public TControl {
 public:
  // Writes the text of one cell (row from 0, the header not counted) into
  // buffer, at most capacity characters with the closing NUL.
  using CellTextFunction = std::function<void(int row, int column, wchar_t* buffer, int capacity)>;

  // A child of form at the given place, with rows rowHeight pixels high
  // (96 DPI pixels, as every figure given to the layer).
  bool Create(TWindow& form, int left, int top, int width, int height, int rowHeight);
  // A list that outlives the object gets its own procedure back.
  ~TGrid() override;

  void AddColumn(const wchar_t* text, int width);  // width at 96 DPI
  // The widths in pixels at the form's DPI.
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  int ClientWidth() const;
  // The width of the lines between cells (the list draws them one pixel
  // wide at any DPI).
  static constexpr int kLineWidth = 1;
  // The space before a header's text, in pixels at 96 DPI.
  static constexpr int kTextMargin = 2;
  // A column's header text.
  const std::wstring& HeaderText(int column) const { return headers_.at(static_cast<std::size_t>(column)); }

  void SetCellText(CellTextFunction function) { cellText_ = std::move(function); }
  // The number of rows below the header; every row is redrawn.
  void SetRowCount(int count);
  int RowCount() const;

  // The selection is the grid's own (a bit a row), not the list's: the
  // list draws every row from it, and the grid answers the list's messages
  // about it (LVM_GETITEMSTATE, LVM_GETNEXTITEM, LVM_GETSELECTEDCOUNT,
  // LVM_SETITEMSTATE ...). Setting any set of rows costs one pass over
  // the set and one redraw, whatever runs it has.
  // The first and the last selected row: false when no row is selected.
  bool SelectedRun(int& top, int& bottom) const;
  // The selected rows, ascending.
  std::vector<int> SelectedRows() const;
  int SelectedCount() const { return selection_.Count(); }
  bool RowSelected(int row) const { return selection_.Test(row); }
  // Selects rows top to bottom (clamped to the rows there are) and nothing
  // else, focuses top and scrolls it into view.
  void SelectRun(int top, int bottom);
  // Selects exactly these rows (ascending; those past the last row are
  // left out) and focuses the first of them, or keeps the focus where none.
  void SelectRows(const std::vector<int>& rows);
  void SelectAll();
  // The focused row; -1 when none.
  int FocusedRow() const;

  // A set of rows, a bit each, with its count.
  class TRowBits {
   public:
    int Size() const { return size_; }
    int Count() const { return count_; }
    // Rows past the new size are dropped; new rows are not in the set.
    void Resize(int rows);
    void Clear();
    bool Test(int row) const {
      return row >= 0 && row < size_ && (words_[Word(row)] >> Bit(row) & 1) != 0;
    }
    // Puts one row in the set or takes it out; whether that changed it.
    bool Set(int row, bool in);
    // Puts rows first to last (inclusive, clamped to the size) in the set
    // or takes them out.
    void Assign(int first, int last, bool in);
    // Rows first to last as they are in other (of the same size).
    void CopyFrom(const TRowBits& other, int first, int last);
    // The first row of the set at or after row, the last at or before it;
    // -1 when none.
    int Next(int row) const;
    int Previous(int row) const;
    void AppendTo(std::vector<int>& rows) const;

   private:
    static std::size_t Word(int row) { return static_cast<std::size_t>(row) / 64; }
    static unsigned Bit(int row) { return static_cast<unsigned>(row) % 64; }
    std::vector<std::uint64_t> words_;
    int size_ = 0;
    int count_ = 0;
  };

  // A double click on a row.
  TEvent<> OnDoubleClick;
  // Enter on the grid.
  TEvent<> OnEnter;
  // A key pressed on the grid (the virtual key), for the form's commands.
  TEvent<WORD> OnKeyDown;
  // The selection changed; raised once after a burst of changes.
  TEvent<> OnSelectionChange;
  // A click on a column's header (the column, from 0).
  TEvent<int> OnColumnClick;

 private:
  // The list's notifications, which the form hands on: the cells' texts,
  // their colours, and the events above.
  TMessageResult Notify(NMHDR& header) override;
  // A context menu from the keyboard opens under the focused row.
  POINT ContextMenuPoint() const override;
  void ApplyDpi(UINT oldDpi, UINT newDpi) override;
  // Rows this many pixels (at the form's DPI) apart.
  void SetRowHeight(int pixels);
  // The list's own procedure is replaced, not subclassed through the
  // common controls: their subclass looks its data up in a window property
  // for every message, which under Wine is a request to the server (some
  // 200 microseconds).
  static LRESULT CALLBACK GridProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) const;
  WNDPROC listProc_ = nullptr;

  // The list's messages about the selection, answered from the grid's.
  LRESULT ItemState(int row, UINT mask) const;
  LRESULT NextItem(int row, UINT flags) const;
  void SetItemState(int row, const LVITEMW& item);
  // Whatever the list selected by itself (its own search by the typed
  // letters, say) replaces the selection, and the list's is emptied.
  void AdoptListSelection();

  // The mouse and the keys that select, as a Windows list takes them.
  void ButtonDown(UINT message, WPARAM keys, POINT at);
  void DragTo(POINT at);
  void EndDrag();
  void KeyDown(WORD key, bool control, bool shift);
  // The row on the line at y (in client pixels), -1 above the rows and
  // below the last; while dragging, beyond an edge, a row past it, the
  // further the further y is (the drag scrolls to it).
  int RowAt(int y, bool dragging) const;

  // The selection's changes: each raises OnSelectionChange (once for a
  // burst) and redraws the rows it changed that are in view.
  void ReplaceSelection(int first, int last);  // those rows alone; none when first < 0
  void ToggleRow(int row);
  void AddRun(int first, int last);
  void MoveFocus(int row);
  void RowsChanged(int first, int last);
  // Raises OnSelectionChange once for the changes made until the queue is
  // served.
  void SelectionChanged();
  // The colours of a row's cells: the selection's while the grid has the
  // focus, and a lighter shade of it without (still plain to see).
  bool RowColours(int row, COLORREF& back, COLORREF& fore) const;

  TRowBits selection_;
  int anchor_ = -1;  // where a Shift+click or Shift+arrow's run starts
  // A drag from a pressed row: the selection is dragBase_ (empty unless
  // Ctrl was held) with the run from dragAnchor_ to dragEnd_.
  bool dragging_ = false;
  bool dragKeepsBase_ = false;
  TRowBits dragBase_;
  int dragAnchor_ = -1, dragEnd_ = -1;
  POINT dragPoint_{};
  bool dragTimer_ = false;
  bool adoptPosted_ = false;

  int columns_ = 0;
  std::vector<std::wstring> headers_;
  int rowHeight_ = 0;  // at 96 DPI
  HIMAGELIST rowHeightImages_ = nullptr;
  CellTextFunction cellText_;
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);
  // Draws a cell's text with the script engine, in the font selected into
  // the drawing's context; false where it can't (the list then draws it).
  bool DrawScriptCell(const NMLVCUSTOMDRAW& draw, const wchar_t* text);
  bool changePosted_ = false;
};

}  // namespace ui
