/*
 * Wraps the common Win32 controls in small objects and turns what their windows report into
 * events. Creation runs from a kind's Create through CreateIn to CreateControl, which makes the
 * window, enters it in a table from HWND to object and sets the font. Messages come back the other
 * way: the form hands a control its command or notification code, and Command or Notify raises the
 * matching event or answers NotHandled. Group boxes, text boxes and, on request, trees also get a
 * subclass procedure for what the stock window does differently. Sizes are kept at 96 DPI beside
 * the window, so ApplyDpi can work them out afresh for each new DPI.
 */
#include "ui/layer/Controls.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

// Each control window's object. Kept here rather than in a window property:
// under Wine every property read is a request to the server, and the form
// looks its control up for every notification (a list's selection of a
// million rows sends a million).
std::unordered_map<HWND, TControl*>& Controls() {
  static std::unordered_map<HWND, TControl*> controls;
  return controls;
}

// A group box passes its children's commands, notifications and colour
// questions on to its form, so that they reach the form's handlers.
LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              UINT_PTR, DWORD_PTR formData) {
  // The subclass data is the form, not the group box, so a message goes straight to the form's
  // window.
  auto* form = reinterpret_cast<TWindow*>(formData);
  if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_CTLCOLORSTATIC ||
      message == WM_CTLCOLORBTN) {
    // The form's answer is returned as it is: a colour question needs the brush back, and a
    // notification its result.
    if (form->Handle()) return SendMessageW(form->Handle(), message, wParam, lParam);
  }
  if (message == WM_ERASEBKGND && form->Handle()) {
    // Themed check boxes draw their parent's background first: the form's.
    RECT r;
    GetClientRect(hwnd, &r);
    // The form is asked as if the group box were a static control. WM_ERASEBKGND carries its
    // device context in wParam, as WM_CTLCOLORSTATIC does, so it passes unchanged, and the reply
    // is the brush to fill with.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(form->Handle(), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(hwnd)));
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    // Nonzero tells the system that the background is done, so the default erasing doesn't paint
    // over it.
    return 1;
  }
  // WM_NCDESTROY is the last message a window gets. The procedure takes itself off here and still
  // passes the message down the chain.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, GroupBoxProc, 0);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Selects the item under a right click before the tree sees the click. The flag is read at each
// click, so SetRightClickSelect(false) works while the procedure stays installed.
LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR treeData) {
  auto* tree = reinterpret_cast<TTreeView*>(treeData);
  if (message == WM_RBUTTONDOWN && tree->RightClickSelect()) {
    TVHITTESTINFO hit = {};
    // The halves of lParam are signed: 0xFFFF is -1, not 65535, as can happen while the mouse is
    // captured.
    hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (HTREEITEM item = TreeView_HitTest(hwnd, &hit)) TreeView_SelectItem(hwnd, item);
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, TreeViewProc, 0);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// A one-line text box takes Enter itself and raises its OnEnter.
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR editData) {
  auto* edit = reinterpret_cast<TEdit*>(editData);
  switch (message) {
    case WM_GETDLGCODE:
      // For WM_GETDLGCODE, wParam is the key in question. All keys are claimed for Enter alone, so
      // the dialog manager keeps Tab and moves the focus with it.
      if (wParam == VK_RETURN)
        return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
      break;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        edit->OnEnter.Raise();
        // The edit control never sees the key. The WM_CHAR that follows from translating it is
        // swallowed below.
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\r') return 0;  // no beep
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, EditProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Takes the object out of the form's list and the window table but leaves the window itself alone,
// so a window that outlives its object is no longer found by FromHandle.
TControl::~TControl() {
  if (form_) form_->RemoveControl(this);
  if (handle_) {
    const auto found = Controls().find(handle_);
    // The system may give a destroyed window's handle to a new one. The entry is erased only if it
    // still names this object, or another control would lose its own.
    if (found != Controls().end() && found->second == this) Controls().erase(found);
  }
}

TControl* TControl::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  // find rather than operator[], so that asking about a foreign window adds no empty entry.
  const auto found = Controls().find(hwnd);
  return found == Controls().end() ? nullptr : found->second;
}

// The common end of every Create. Position and size are at 96 DPI and relative to parent; form
// supplies the id and the scale, even when parent is a group box. On failure handle_ stays null,
// and most other methods then do nothing or return an empty value.
bool TControl::CreateControl(TWindow& form, HWND parent, const wchar_t* className, DWORD style,
                             DWORD exStyle, int left, int top, int width, int height,
                             std::string_view text) {
  // A second call keeps the existing window and reports success; the new arguments are ignored.
  if (handle_) return true;
  form_ = &form;
  // Kept as edges, not as a size: left 8 and width 75 give right 83. Users of design_ subtract to
  // get the width back.
  design_ = {left, top, left + width, top + height};
  id_ = form.NextControlId();
  // For a child window the menu argument carries the control id, which comes back in its
  // WM_COMMAND and WM_NOTIFY.
  handle_ = CreateWindowExW(exStyle, className, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                            form.Scale(left), form.Scale(top), form.Scale(width),
                            form.Scale(height), parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                            nullptr);
  if (!handle_) return false;
  Controls()[handle_] = this;
  form.AddControl(this);
  // Last, because it calls the virtual FontChanged, and a label then measures itself through
  // handle_ and form_.
  SetFont(DefaultFontSpec());
  return true;
}

bool TControl::CreateIn(TGroupBox& group, const wchar_t* className, DWORD style, DWORD exStyle,
                        int left, int top, int width, int height, std::string_view text) {
  // The group must have been created already: its form and window are used here. The group's
  // client area becomes the origin for left and top.
  return CreateControl(group.Form(), group.Handle(), className, style, exStyle, left, top, width,
                       height, text);
}

std::wstring TControl::TextW() const {
  if (!handle_) return {};
  int length = GetWindowTextLengthW(handle_);
  // One character more for the terminating null that GetWindowTextW writes. The reported length
  // may exceed the real one, so the count actually copied sets the final size.
  std::wstring text(length + 1, L'\0');
  length = GetWindowTextW(handle_, text.data(), length + 1);
  text.resize(length);
  return text;
}

std::string TControl::Text() const { return Narrow(TextW()); }

void TControl::SetText(std::string_view utf8) { SetTextW(Widen(utf8)); }

void TControl::SetTextW(const std::wstring& text) {
  if (handle_) SetWindowTextW(handle_, text.c_str());
}

bool TControl::Enabled() const { return handle_ && IsWindowEnabled(handle_); }
void TControl::SetEnabled(bool enabled) {
  if (handle_) EnableWindow(handle_, enabled ? TRUE : FALSE);
}
bool TControl::Visible() const {
  // Reads the control's own style bit. IsWindowVisible would also answer false while the form is
  // hidden.
  return handle_ && (GetWindowLongW(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
}
void TControl::SetVisible(bool visible) {
  if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}
void TControl::SetFocus() {
  if (handle_) ::SetFocus(handle_);
}

RECT TControl::Bounds() const {
  RECT r = {};
  if (!handle_) return r;
  GetWindowRect(handle_, &r);
  // A RECT is two POINTs in a row, hence the count of 2: both corners go from screen to parent
  // coordinates.
  MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
  return r;
}
int TControl::Width() const {
  RECT r = Bounds();
  return r.right - r.left;
}
int TControl::Height() const {
  RECT r = Bounds();
  return r.bottom - r.top;
}
// Leaves design_ as it was, so the next ApplyDpi puts the control back at its design place until
// the form moves it again.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (handle_) MoveWindow(handle_, left, top, width, height, TRUE);
}
void TControl::SetLeft(int left) {
  RECT r = Bounds();
  SetBounds(left, r.top, r.right - r.left, r.bottom - r.top);
}

void TControl::SetFont(const TFontSpec& spec) {
  // The spec is kept unscaled, so ApplyDpi can pass it in again and get a font for the new DPI.
  // Without a form the design DPI is used.
  fontSpec_ = spec;
  font_ = GetFont(spec, form_ ? form_->Dpi() : kDesignDpi);
  if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  FontChanged();
}

// Both DPI arguments are unused: Scale asks the form, which must already hold its new DPI. Working
// from design_ rather than the present size keeps rounding from adding up: a width of 100 is 150
// at 144 DPI and 100 again back at 96.
void TControl::ApplyDpi(UINT, UINT) {
  if (!handle_) return;
  SetWindowPos(handle_, nullptr, Scale(design_.left), Scale(design_.top),
               Scale(design_.right - design_.left), Scale(design_.bottom - design_.top),
               SWP_NOZORDER | SWP_NOACTIVATE);
  // After the move, because a label fits itself when its font changes and keeps the left and top
  // it finds then.
  SetFont(fontSpec_);
}

TMessageResult TControl::ContextMenu(LPARAM point) {
  // Signed, since a monitor left of or above the primary one has negative screen coordinates. It
  // also makes 0xFFFF compare equal to -1 below.
  const int x = static_cast<short>(LOWORD(point)), y = static_cast<short>(HIWORD(point));
  // From the keyboard the point is (-1, -1).
  return OnContextMenu.Raise(x == -1 && y == -1 ? ContextMenuPoint() : POINT{x, y});
}

POINT TControl::ContextMenuPoint() const {
  POINT at = {0, 0};
  if (handle_) ClientToScreen(handle_, &at);
  return at;
}

void TControl::SetTextColor(COLORREF color) {
  textColor_ = color;
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

bool TGroupBox::Create(TWindow& form, int left, int top, int width, int height,
                       std::string_view text) {
  if (!CreateIn(form, WC_BUTTONW, BS_GROUPBOX | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, left, top,
                width, height, text))
    return false;
  // WS_EX_CONTROLPARENT above lets Tab reach the controls inside the box; this procedure lets
  // their messages reach the form.
  SetWindowSubclass(handle_, GroupBoxProc, 0, reinterpret_cast<DWORD_PTR>(&form));
  return true;
}

bool TButton::Create(TWindow& form, int left, int top, int width, int height,
                     std::string_view text) {
  return CreateIn(form, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0, left, top, width, height,
                  text);
}

void TButton::Click() {
  // The button answers BM_CLICK by sending BN_CLICKED to its parent, so OnClick is raised by the
  // same path as for a mouse click.
  if (handle_) SendMessageW(handle_, BM_CLICK, 0, 0);
}

TMessageResult TButton::Command(WORD code) {
  return code == BN_CLICKED ? OnClick.Raise() : NotHandled;
}

// The automatic style flips the check before BN_CLICKED is sent, so a handler of OnClick reads the
// new state from Checked.
constexpr DWORD kCheckBoxStyle = BS_AUTOCHECKBOX | WS_TABSTOP;

bool TCheckBox::Create(TWindow& form, int left, int top, int width, int height,
                       std::string_view text, bool checked) {
  return Made(CreateIn(form, WC_BUTTONW, kCheckBoxStyle, 0, left, top, width, height, text),
              checked);
}

bool TCheckBox::Create(TGroupBox& group, int left, int top, int width, int height,
                       std::string_view text, bool checked) {
  return Made(CreateIn(group, WC_BUTTONW, kCheckBoxStyle, 0, left, top, width, height, text),
              checked);
}

// Shared end of both Create overloads: sets the first state only if the window exists, and passes
// the outcome on.
bool TCheckBox::Made(bool created, bool checked) {
  if (created) SetChecked(checked);
  return created;
}

bool TCheckBox::Checked() const {
  return handle_ && SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked) {
  // BM_SETCHECK sends no BN_CLICKED, so setting the state from code doesn't raise OnClick.
  if (handle_) SendMessageW(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::Click() {
  if (handle_) SendMessageW(handle_, BM_CLICK, 0, 0);
}

TMessageResult TCheckBox::Command(WORD code) {
  return code == BN_CLICKED ? OnClick.Raise() : NotHandled;
}

bool TLabel::Create(TWindow& form, int left, int top, int width, int height,
                    std::string_view text, bool autoSize) {
  // Set before the window is made: creation sets the font, which already runs FitText, and that
  // reads autoSize_.
  autoSize_ = autoSize;
  if (!CreateIn(form, WC_STATICW, SS_LEFT | SS_NOPREFIX, 0, left, top, width, height, text))
    return false;
  FitText();
  return true;
}

void TLabel::SetText(std::string_view utf8) { SetTextW(Widen(utf8)); }

void TLabel::SetTextW(const std::wstring& text) {
  TControl::SetTextW(text);
  FitText();
}

void TLabel::SetBold(bool bold) {
  TFontSpec spec = fontSpec_;
  spec.Bold = bold;
  SetFont(spec);
}

void TLabel::SetMnemonic(bool on) {
  mnemonic_ = on;
  if (!handle_) return;
  const LONG style = GetWindowLongW(handle_, GWL_STYLE);
  // The style bit is the reverse of the flag: SS_NOPREFIX shows "&" as a plain character. FitText
  // follows since the text's width changes with it.
  SetWindowLongW(handle_, GWL_STYLE, on ? style & ~SS_NOPREFIX : style | SS_NOPREFIX);
  FitText();
}

void TLabel::SetWordWrap(bool on) {
  wordWrap_ = on;
  FitText();
}

// Measures the text in the label's font and resizes the window, keeping its top left corner. Runs
// after each change of text, font, mnemonic or wrapping; the measuring flags must match how the
// control draws, or the text would be cut.
void TLabel::FitText() {
  if (!handle_) return;
  std::wstring text = TextW();
  if (text.empty()) text = L" ";  // an empty label keeps the height of a line
  HDC dc = GetDC(handle_);
  // A device context from GetDC starts with the system font, so the label's own is selected for
  // measuring and the old one put back before release.
  HGDIOBJ old = SelectObject(dc, font_);
  // A wrapped text is measured in lines of the label's width, as the
  // static control breaks them.
  RECT r = {0, 0, wordWrap_ ? Scale(design_.right - design_.left) : 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_LEFT | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE) | DT_EXPANDTABS |
                (mnemonic_ ? 0 : DT_NOPREFIX));
  SelectObject(dc, old);
  ReleaseDC(handle_, dc);
  int width = r.right - r.left, height = r.bottom - r.top;
  // DT_CALCRECT changes the width to suit the longest line; a wrapped label goes back to its
  // design width and takes only the height.
  if (wordWrap_) width = Scale(design_.right - design_.left);
  // The comparison is with the design size, not the present one, so a label that grew shrinks
  // back. At 96 DPI a label made 100 by 13 becomes 120 wide for a text of 120, and 100 again for
  // one of 40.
  if (!autoSize_) {
    // A label of a set size keeps it, unless its text would be cut: a
    // font's bitmap sizes don't grow in step with the DPI, and at 150 % a
    // text can come out a pixel wider than its label.
    width = std::max(width, Scale(design_.right - design_.left));
    height = std::max(height, Scale(design_.bottom - design_.top));
  }
  RECT b = Bounds();
  SetWindowPos(handle_, nullptr, b.left, b.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(handle_, nullptr, TRUE);
}

bool TListBox::Create(TWindow& form, int left, int top, int width, int height, int itemHeight) {
  if (!CreateIn(form, WC_LISTBOXW,
                LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                WS_EX_CLIENTEDGE, left, top, width, height, ""))
    return false;
  itemHeight_ = itemHeight;
  // Comes after creation has set the font, which resets the item height. Index 0 stands for all
  // items, as they share one height.
  SendMessageW(handle_, LB_SETITEMHEIGHT, 0, Scale(itemHeight));
  return true;
}

void TListBox::ApplyDpi(UINT oldDpi, UINT newDpi) {
  TControl::ApplyDpi(oldDpi, newDpi);  // a new font resets the item height
  if (handle_) SendMessageW(handle_, LB_SETITEMHEIGHT, 0, Scale(itemHeight_));
}

int TListBox::Count() const {
  return handle_ ? static_cast<int>(SendMessageW(handle_, LB_GETCOUNT, 0, 0)) : 0;
}

std::wstring TListBox::Item(int index) const {
  if (!handle_) return {};
  LRESULT length = SendMessageW(handle_, LB_GETTEXTLEN, index, 0);
  // An index out of range ends here with an empty string, the same result as an empty item.
  if (length == LB_ERR) return {};
  std::wstring text(length + 1, L'\0');
  length = SendMessageW(handle_, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(length == LB_ERR ? 0 : length);
  return text;
}

void TListBox::Insert(int index, const std::wstring& text) {
  if (handle_)
    SendMessageW(handle_, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text.c_str()));
}

void TListBox::Delete(int index) {
  if (handle_) SendMessageW(handle_, LB_DELETESTRING, index, 0);
}

void TListBox::Clear() {
  if (handle_) SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
}

int TListBox::ItemIndex() const {
  if (!handle_) return -1;
  LRESULT index = SendMessageW(handle_, LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

void TListBox::SetItemIndex(int index) {
  // Raises no OnSelectionChange, as the list box sends LBN_SELCHANGE only for the user's choice.
  // An index of -1 clears the selection.
  if (handle_) SendMessageW(handle_, LB_SETCURSEL, index, 0);
}

TMessageResult TListBox::Command(WORD code) {
  return code == LBN_SELCHANGE ? OnSelectionChange.Raise() : NotHandled;
}

int TListBox::ItemHeight() const {
  // The height in use, in pixels at the form's DPI; itemHeight_ holds the one at 96 DPI.
  return handle_ ? static_cast<int>(SendMessageW(handle_, LB_GETITEMHEIGHT, 0, 0)) : 0;
}

bool TMemo::Create(TWindow& form, int left, int top, int width, int height) {
  // With no horizontal scrolling style, long lines wrap at the box's width.
  return CreateIn(form, WC_EDITW,
                  ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                  WS_EX_CLIENTEDGE, left, top, width, height, "");
}

bool TEdit::Create(TWindow& form, int left, int top, int width, int height) {
  if (!CreateIn(form, WC_EDITW, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, left, top, width,
                height, ""))
    return false;
  SetWindowSubclass(handle_, EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
  return true;
}

void TEdit::SetCueText(const std::wstring& text) {
  // TRUE keeps the hint visible while the empty box has the focus, until something is typed.
  if (handle_) SendMessageW(handle_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TEdit::SelectAll() {
  if (handle_) SendMessageW(handle_, EM_SETSEL, 0, -1);
}

void TEdit::ShowEnd() {
  if (!handle_) return;
  const int length = GetWindowTextLengthW(handle_);
  // Equal start and end select nothing and only move the caret. EM_SETSEL doesn't scroll, so
  // EM_SCROLLCARET has to follow.
  SendMessageW(handle_, EM_SETSEL, length, length);
  SendMessageW(handle_, EM_SCROLLCARET, 0, 0);
}

bool TTreeView::Create(TWindow& form, int left, int top, int width, int height, DWORD style) {
  return CreateIn(form, WC_TREEVIEWW, style | WS_TABSTOP, WS_EX_CLIENTEDGE, left, top, width,
                  height, "");
}

HTREEITEM TTreeView::Add(HTREEITEM parent, const std::wstring& text, int image,
                         int selectedImage, LPARAM data, bool hasChildren, HTREEITEM after) {
  TVINSERTSTRUCTW insert = {};
  // A null parent makes a top-level item.
  insert.hParent = parent ? parent : TVI_ROOT;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // The structure wants a writable pointer, but inserting only reads the text and the tree keeps
  // its own copy.
  insert.item.pszText = const_cast<wchar_t*>(text.c_str());
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  insert.item.lParam = data;
  // Set by the caller, not counted: an item can show its button before it has children, and
  // OnExpanding can add them when it is opened.
  insert.item.cChildren = hasChildren ? 1 : 0;
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(handle_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TTreeView::SetHasChildren(HTREEITEM item, bool hasChildren) {
  TVITEMW tv = {};
  tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
  tv.hItem = item;
  tv.cChildren = hasChildren ? 1 : 0;
  SendMessageW(handle_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

// One message fetches the value, the state and the button flag together, instead of one each. For
// a null or unknown item the default facts come back, with Item null.
TTreeView::TItemFacts TTreeView::Facts(HTREEITEM item) const {
  TItemFacts facts;
  TVITEMW tv = {};
  tv.mask = TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN | TVIF_HANDLE;
  tv.stateMask = TVIS_EXPANDED;
  tv.hItem = item;
  if (!item || !SendMessageW(handle_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return facts;
  facts.Item = item;
  facts.Data = tv.lParam;
  facts.Expanded = (tv.state & TVIS_EXPANDED) != 0;
  facts.HasChildren = tv.cChildren != 0;
  return facts;
}

void TTreeView::Delete(HTREEITEM item) {
  // The check matters: the tree view takes a null item in this message as a request to delete
  // everything.
  if (item) TreeView_DeleteItem(handle_, item);
}

LPARAM TTreeView::Data(HTREEITEM item) const {
  TVITEMW tv = {};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  // A result of 0 means either no such item or an item whose value is 0; Facts tells them apart
  // through Item.
  if (!item || !SendMessageW(handle_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return 0;
  return tv.lParam;
}

std::wstring TTreeView::ItemText(HTREEITEM item) const {
  wchar_t buffer[MAX_PATH + 1] = {};
  TVITEMW tv = {};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = buffer;
  // The limit counts the terminating null, so at most 259 characters come back and a longer text
  // is cut.
  tv.cchTextMax = MAX_PATH;
  if (!item || !SendMessageW(handle_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return {};
  return buffer;
}

HTREEITEM TTreeView::Root() const { return TreeView_GetRoot(handle_); }
HTREEITEM TTreeView::FirstChild(HTREEITEM item) const { return TreeView_GetChild(handle_, item); }
HTREEITEM TTreeView::NextSibling(HTREEITEM item) const {
  return TreeView_GetNextSibling(handle_, item);
}
HTREEITEM TTreeView::Parent(HTREEITEM item) const { return TreeView_GetParent(handle_, item); }
HTREEITEM TTreeView::Selected() const { return TreeView_GetSelection(handle_); }
// The tree reports the change with TVN_SELCHANGED, so selecting another item from code raises
// OnSelectionChange too.
void TTreeView::Select(HTREEITEM item) { TreeView_SelectItem(handle_, item); }
void TTreeView::Expand(HTREEITEM item) { TreeView_Expand(handle_, item, TVE_EXPAND); }
bool TTreeView::ExpandedOnce(HTREEITEM item) const {
  return (TreeView_GetItemState(handle_, item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) != 0;
}
bool TTreeView::Expanded(HTREEITEM item) const {
  return (TreeView_GetItemState(handle_, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Turns the tree's notifications into events. The header is the first member of each larger
// structure, so the code decides which one it is cast to.
TMessageResult TTreeView::Notify(NMHDR& header) {
  switch (header.code) {
    case TVN_ITEMEXPANDINGW: {
      const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
      // The same code announces closing a branch. Only opening raises the event; closing falls
      // through to NotHandled.
      if (change.action & TVE_EXPAND) return OnExpanding.Raise(change.itemNew.hItem);
      break;
    }
    case TVN_SELCHANGEDW:
      return OnSelectionChange.Raise(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem);
    case TVN_DELETEITEMW:
      // For a deletion the item is described in itemOld; itemNew isn't filled in.
      return OnDeleteItem.Raise(reinterpret_cast<const NMTREEVIEWW&>(header).itemOld.lParam);
    case TVN_KEYDOWN:
      return OnKeyDown.Raise(reinterpret_cast<const NMTVKEYDOWN&>(header).wVKey);
    case TVN_GETDISPINFOW: {
      TVITEMW& item = reinterpret_cast<NMTVDISPINFOW&>(header).item;
      // The mask says which images the tree wants now. Each is asked for separately, and without
      // an answer the index stays as the tree sent it.
      if (item.mask & TVIF_IMAGE)
        if (const TMessageResult image = OnImage.Raise(item.lParam, false))
          item.iImage = static_cast<int>(*image);
      if (item.mask & TVIF_SELECTEDIMAGE)
        if (const TMessageResult image = OnImage.Raise(item.lParam, true))
          item.iSelectedImage = static_cast<int>(*image);
      item.mask |= TVIF_DI_SETITEM;  // kept: asked once
      return LRESULT{0};
    }
    default:
      break;
  }
  return NotHandled;
}

// Asks for the first child anew each round, since a deleted item can't lead to its sibling. Each
// deletion also raises OnDeleteItem, so the owner of the values can release them; the item's
// button flag isn't set here.
void TTreeView::ForgetChildren(HTREEITEM item) {
  while (HTREEITEM child = TreeView_GetChild(handle_, item)) TreeView_DeleteItem(handle_, child);
}

void TTreeView::SetImageList(HIMAGELIST images) {
  // The tree uses the list but doesn't destroy it; that stays with the caller, who must keep it
  // alive while the tree shows it.
  TreeView_SetImageList(handle_, images, TVSIL_NORMAL);
}
void TTreeView::SetIndent(int indent) {
  indent_ = indent;
  TreeView_SetIndent(handle_, Scale(indent));
}

void TTreeView::ApplyDpi(UINT oldDpi, UINT newDpi) {
  TControl::ApplyDpi(oldDpi, newDpi);
  // An indent of 0 was never set, so the tree keeps its own.
  if (handle_ && indent_ > 0) TreeView_SetIndent(handle_, Scale(indent_));
}
// Each item still raises OnDeleteItem on its way out.
void TTreeView::Clear() { TreeView_DeleteAllItems(handle_); }

// Call it after Create, since the procedure is attached to the window. Turning it off only clears
// the flag; turning it on again attaches the same procedure and id, which replaces the entry
// rather than adding a second.
void TTreeView::SetRightClickSelect(bool on) {
  if (on && !rightClickSelect_ && handle_)
    SetWindowSubclass(handle_, TreeViewProc, 0, reinterpret_cast<DWORD_PTR>(this));
  rightClickSelect_ = on;
}

}  // namespace ui
