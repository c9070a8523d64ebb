// A grid of text cells: a virtual report list whose rows are drawn on demand
// from whoever supplies the cell texts, with a header row, lines between cells,
// any set of whole rows selected as in every Windows list (click, Shift and
// Ctrl with the mouse or the arrows, Space, Ctrl+A), and resizable columns.
#pragma once

#include <windows.h>
#include <commctrl.h>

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

  // The first and the last selected row: false when no row is selected.
  bool SelectedRun(int& top, int& bottom) const;
  // The selected rows, ascending.
  std::vector<int> SelectedRows() const;
  int SelectedCount() const;
  // Selects rows top to bottom (clamped to the rows there are) and nothing
  // else, focuses top and scrolls it into view.
  void SelectRun(int top, int bottom);
  // Selects exactly these rows (ascending; those past the last row are
  // left out) and focuses the first of them, or keeps the focus where none.
  void SelectRows(const std::vector<int>& rows);
  void SelectAll();
  // The focused row; -1 when none.
  int FocusedRow() const;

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
  // The list's notifications, which the form hands on: the cells' texts and
  // their drawing, the selection's changes, and the events above.
  TMessageResult Notify(NMHDR& header) override;
  // A context menu from the keyboard opens under the focused row.
  POINT ContextMenuPoint() const override;
  void ApplyDpi(UINT oldDpi, UINT newDpi) override;
  // Rows this many pixels (at the form's DPI) apart.
  void SetRowHeight(int pixels);
  // The list's own procedure is replaced, not subclassed through the
  // common controls: their subclass looks its data up in a window property
  // for every message, which under Wine is a request to the server (some
  // 200 microseconds), and selecting a million rows takes a million messages.
  static LRESULT CALLBACK GridProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
  WNDPROC listProc_ = nullptr;
  // The list drawn once after many changes of its rows' states, instead of
  // each row as it changes (under Wine each a request to the server);
  // nested, the outermost draws.
  class TNoRedraw {
   public:
    explicit TNoRedraw(TGrid& grid);
    ~TNoRedraw();
    TNoRedraw(const TNoRedraw&) = delete;
    TNoRedraw& operator=(const TNoRedraw&) = delete;

   private:
    TGrid& grid_;
  };
  void ClearSelection();
  bool OneRunSelected() const;
  // Raises OnSelectionChange once for the changes made until the queue is
  // served.
  void SelectionChanged();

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
  int noRedraw_ = 0;
  bool selecting_ = false;
};

}  // namespace ui
