#include "ui/layer/Window.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <set>

#include "ui/layer/Controls.h"
#include "ui/layer/Menu.h"

namespace ui {

namespace {

// Where a form's window keeps its TWindow: the window's own extra bytes,
// which only windows of our classes have.
constexpr int kSelfSlot = 0;

bool RegisterFormClass(HINSTANCE instance, const std::wstring& className, WNDPROC procedure) {
  static std::set<std::wstring> registered;
  if (registered.count(className)) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.cbWndExtra = sizeof(TWindow*);
  wc.hInstance = instance;
  wc.hIcon = ProgramIcon(instance);
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = nullptr;  // each form erases with its own colour
  wc.lpszClassName = className.c_str();
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  registered.insert(className);
  return true;
}

}  // namespace

HICON ProgramIcon(HINSTANCE instance) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0,
                                       LR_DEFAULTSIZE | LR_SHARED));
}

TWindow::~TWindow() {
  // A derived window's members are gone by now: no handler may run. (The
  // controls' events went with the controls, which are members of the
  // derived window too; the messages they are sent now find no object.)
  for (TEvent<>* event : {&OnShow, &OnResize, &OnClose, &OnDestroy}) event->Unbind();
  appMessages_.clear();
  menus_.clear();
  Destroy();
  if (backgroundBrush_) DeleteObject(backgroundBrush_);
}

TWindow* TWindow::FromHandle(HWND hwnd) {
  // Only a window of one of our classes holds a TWindow in its extra bytes.
  if (!hwnd || reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC)) != WindowProc)
    return nullptr;
  return reinterpret_cast<TWindow*>(GetWindowLongPtrW(hwnd, kSelfSlot));
}

TEvent<>& TWindow::AppMessage(UINT message) {
  assert(message >= WM_APP && message <= 0xBFFF);
  return appMessages_[message];
}

void TWindow::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

TControl* TWindow::OwnControl(HWND hwnd) const {
  TControl* control = TControl::FromHandle(hwnd);
  return control && control->form_ == this ? control : nullptr;
}

bool TWindow::CreateForm(HINSTANCE instance, const TFormParams& p) {
  if (handle_) return true;
  std::wstring className = Widen(p.ClassName);
  if (!RegisterFormClass(instance, className, WindowProc)) return false;
  background_ = p.Background;
  if (background_ != CLR_INVALID) backgroundBrush_ = CreateSolidBrush(background_);
  dialogKeys_ = p.DialogKeys;
  escapeCloses_ = p.EscapeCloses;
  owner_ = p.Owner;

  style_ = p.Style;
  exStyle_ = p.ExStyle;
  designWidth_ = p.Width;
  designHeight_ = p.Height;
  designClientSize_ = p.ClientSize;
  fixedSize_ = p.FixedSize;
  dpi_ = SystemDpi();

  SIZE size = OuterSize(dpi_);
  int left = p.Left == CW_USEDEFAULT ? CW_USEDEFAULT : Scale(p.Left);
  int top = p.Top == CW_USEDEFAULT ? CW_USEDEFAULT : Scale(p.Top);
  if (p.Centered) {
    left = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
    top = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
  }
  if (fixedSize_) {
    minWidth_ = size.cx;
    minHeight_ = size.cy;
  }
  CreateWindowExW(p.ExStyle, className.c_str(), Widen(p.Caption).c_str(), p.Style, left, top,
                  size.cx, size.cy, p.Owner, nullptr, instance, this);
  // Made on a display of another DPI than the system's: its size for that
  // one (no control is made yet).
  if (handle_ && WindowDpi(handle_) != dpi_) ChangeDpi(WindowDpi(handle_), nullptr);
  return handle_ != nullptr;
}

SIZE TWindow::OuterSize(UINT dpi) const {
  RECT r = {0, 0, ScaleForDpi(designWidth_, dpi), ScaleForDpi(designHeight_, dpi)};
  if (designClientSize_) {
    AdjustWindowRectForDpi(r, style_, exStyle_, dpi);
  }
  return {r.right - r.left, r.bottom - r.top};
}

void TWindow::ChangeDpi(UINT dpi, const RECT* suggested) {
  if (!handle_ || dpi == 0) return;
  const UINT oldDpi = dpi_;
  dpi_ = dpi;
  for (TControl* control : controls_) control->ApplyDpi(oldDpi, dpi);
  FormDpiChanged(oldDpi);
  RECT now = {};
  GetWindowRect(handle_, &now);
  SIZE size = OuterSize(dpi);
  RECT place = {now.left, now.top, now.left + size.cx, now.top + size.cy};
  // A resizable window takes the system's proposal (which keeps the size
  // the user gave it, in proportion); one held at its size or without a
  // proposal, its design size at the new DPI.
  if (suggested) {
    place.left = suggested->left;
    place.top = suggested->top;
    if (!fixedSize_) place = *suggested;
    else {
      place.right = place.left + size.cx;
      place.bottom = place.top + size.cy;
    }
  }
  if (fixedSize_) {
    minWidth_ = size.cx;
    minHeight_ = size.cy;
  }
  SetWindowPos(handle_, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(handle_, nullptr, TRUE);
}

LRESULT CALLBACK TWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* created = static_cast<TWindow*>(create->lpCreateParams);
    created->handle_ = hwnd;
    SetWindowLongPtrW(hwnd, kSelfSlot, reinterpret_cast<LONG_PTR>(created));
  }
  // Nothing before WM_NCCREATE (WM_GETMINMAXINFO comes first) nor after
  // WM_NCDESTROY finds the object.
  auto* self = reinterpret_cast<TWindow*>(GetWindowLongPtrW(hwnd, kSelfSlot));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = handle_;
  if (message == WM_NCDESTROY) {
    LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
    SetWindowLongPtrW(hwnd, kSelfSlot, 0);
    handle_ = nullptr;
    return result;
  }
  if (message == WM_CLOSE && inModal_) {  // closing a modal window cancels it
    ModalResult(kMrCancel);
    return 0;
  }
  if (TMessageResult result = Reflect(message, wParam, lParam)) return *result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TMessageResult TWindow::Reflect(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = handle_;
  switch (message) {
    // A control's messages go to the control that sent them, found by its
    // handle (a message naming another window's control, or none, goes on
    // to the default).
    case WM_COMMAND:
      if (TControl* control = OwnControl(reinterpret_cast<HWND>(lParam)))
        return control->Command(HIWORD(wParam));
      return NotHandled;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (TControl* control = header ? OwnControl(header->hwndFrom) : nullptr)
        return control->Notify(*reinterpret_cast<NMHDR*>(lParam));
      return NotHandled;
    }
    case WM_CONTEXTMENU:
      if (TControl* control = OwnControl(reinterpret_cast<HWND>(wParam)))
        return control->ContextMenu(lParam);
      return NotHandled;
    case WM_MENUCOMMAND:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      return MenuMessage(message, wParam, lParam);
    case WM_SHOWWINDOW:
      if (wParam) OnShow.Raise();
      return NotHandled;  // the default shows the window
    case WM_SIZE:
      return OnResize.Raise();
    case WM_CLOSE:
      return OnClose.Raise();
    case WM_DESTROY:
      return OnDestroy.Raise();
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return ControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r,
               backgroundBrush_ ? backgroundBrush_ : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_ACTIVATE:
      // As a dialog does: the focus leaves with the window and comes back
      // to the same control, or to the first one in tab order.
      if (dialogKeys_) {
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          if (focus && IsChild(hwnd, focus)) lastFocus_ = focus;
        } else if (!IsIconic(hwnd)) {
          HWND focus = lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)
                           ? lastFocus_
                           : GetNextDlgTabItem(hwnd, nullptr, FALSE);
          if (focus) ::SetFocus(focus);
          return 0;
        }
      }
      return NotHandled;
    case WM_DPICHANGED:
      ChangeDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_GETMINMAXINFO:
      if (minWidth_ > 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {minWidth_, minHeight_};
        info->ptMaxTrackSize = {minWidth_, minHeight_};
        info->ptMaxSize = {minWidth_, minHeight_};
        return 0;
      }
      return NotHandled;
    default:
      if (message >= WM_APP && message <= 0xBFFF) {
        auto event = appMessages_.find(message);
        if (event != appMessages_.end()) return event->second.Raise();
      }
      return NotHandled;
  }
}

TMessageResult TWindow::MenuMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A copy: a handler may make a menu.
  const std::vector<TMenu*> menus = menus_;
  for (TMenu* menu : menus) {
    switch (message) {
      case WM_MENUCOMMAND:  // a choice in a menu with MNS_NOTIFYBYPOS
        if (reinterpret_cast<HMENU>(lParam) == menu->Handle())
          return menu->Choose(static_cast<int>(wParam));
        break;
      case WM_MEASUREITEM:
        if (menu->MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
        break;
      case WM_DRAWITEM:
        if (menu->DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
      default:
        break;
    }
  }
  return NotHandled;
}

LRESULT TWindow::ControlColor(HDC dc, HWND control) {
  TControl* c = TControl::FromHandle(control);
  if (c && c->TextColor() != CLR_INVALID) ::SetTextColor(dc, c->TextColor());
  if (backgroundBrush_) {
    SetBkColor(dc, background_);
    return reinterpret_cast<LRESULT>(backgroundBrush_);
  }
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void TWindow::Show() {
  if (!handle_) return;
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  BringWindowToTop(handle_);
}

void TWindow::Hide() {
  if (handle_) ShowWindow(handle_, SW_HIDE);
}

bool TWindow::Visible() const { return handle_ && IsWindowVisible(handle_); }

void TWindow::Close() {
  if (handle_) SendMessageW(handle_, WM_CLOSE, 0, 0);
}

void TWindow::Destroy() {
  if (handle_) DestroyWindow(handle_);
}

int TWindow::ShowModal() {
  if (!handle_ || inModal_) return kMrCancel;
  HWND owner = owner_;
  if (owner) EnableWindow(owner, FALSE);
  modalResult_ = kMrNone;
  inModal_ = true;
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  if (!IsChild(handle_, GetFocus())) {  // not placed by WM_ACTIVATE
    HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE);
    if (first) ::SetFocus(first);
  }
  // Peek and wait rather than GetMessage: a result set while a sent
  // message was handled (which GetMessage would not return for) ends the
  // loop at once.
  while (modalResult_ == kMrNone && handle_) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The peek may have handled a sent message that set the result.
      if (modalResult_ != kMrNone) break;
      MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      modalResult_ = kMrCancel;
      break;
    }
    Dispatch(msg);
  }
  inModal_ = false;
  if (owner) EnableWindow(owner, TRUE);
  if (handle_) ShowWindow(handle_, SW_HIDE);
  if (owner) SetActiveWindow(owner);
  int result = modalResult_;
  modalResult_ = kMrNone;
  return result;
}

void TWindow::ModalResult(int result) {
  modalResult_ = result;
  // Wakes the modal loop also when set while a sent message is handled.
  if (inModal_ && handle_) PostMessageW(handle_, WM_NULL, 0, 0);
}

bool TWindow::PreTranslate(MSG& msg) {
  if (!dialogKeys_ || !handle_) return false;
  if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) {
    if (msg.wParam == VK_ESCAPE) {
      // Esc closes a window that asks for it (as the close box), else
      // does nothing.
      if (escapeCloses_ && msg.message == WM_KEYDOWN) Close();
      return true;
    }
    // A control that takes Enter itself (the grid) gets it.
    if (msg.wParam == VK_RETURN && msg.message == WM_KEYDOWN &&
        (SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) &
         (DLGC_WANTMESSAGE | DLGC_WANTALLKEYS)) != 0)
      return false;
    if (msg.wParam == VK_RETURN) {
      // Enter presses the focused push button (keys go to the focused
      // control), and nothing else.
      if (msg.message == WM_KEYDOWN) {
        HWND focus = msg.hwnd;
        wchar_t name[16] = {};
        GetClassNameW(focus, name, 16);
        LONG style = GetWindowLongW(focus, GWL_STYLE);
        if (lstrcmpiW(name, L"Button") == 0 &&
            ((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON))
          SendMessageW(focus, BM_CLICK, 0, 0);
      }
      return true;
    }
  }
  // Alt and a letter (a letter alone where the focused control takes no
  // letters, as in a dialog): the control whose text marks it.
  if ((msg.message == WM_SYSCHAR ||
       (msg.message == WM_CHAR &&
        (SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) &
         (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) == 0)) &&
      Mnemonic(static_cast<wchar_t>(msg.wParam)))
    return true;
  return IsDialogMessageW(handle_, &msg) != FALSE;
}

namespace {
// The letter an "&" marks in a control's text ("&&" is an "&" shown), in
// upper case; 0 for none.
wchar_t MarkedLetter(HWND control) {
  wchar_t text[256] = {};
  const int length = GetWindowTextW(control, text, 256);
  for (int i = 0; i + 1 < length; ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharUpperW(
        reinterpret_cast<wchar_t*>(static_cast<UINT_PTR>(text[i + 1])))));
  }
  return 0;
}
}  // namespace

bool TWindow::Mnemonic(wchar_t letter) {
  // Compared in upper case by the system's own table: under Wine the
  // dialog manager takes "Д" and "д" for different letters.
  const auto upper = static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(
      CharUpperW(reinterpret_cast<wchar_t*>(static_cast<UINT_PTR>(letter)))));
  for (TControl* control : controls_) {
    HWND hwnd = control->Handle();
    if (!hwnd || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd)) continue;
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    const bool button = lstrcmpiW(name, L"Button") == 0;
    const bool label = lstrcmpiW(name, L"Static") == 0 && (style & SS_NOPREFIX) == 0;
    if ((!button && !label) || MarkedLetter(hwnd) != upper) continue;
    if (label || (style & BS_TYPEMASK) == BS_GROUPBOX) {
      // A label or a group names what follows it: the focus goes there
      // (into the group, to its first control).
      HWND next = (style & BS_TYPEMASK) == BS_GROUPBOX && button
                      ? GetNextDlgTabItem(hwnd, nullptr, FALSE)
                      : nullptr;
      if (!next || !IsChild(hwnd, next)) next = GetNextDlgTabItem(handle_, hwnd, FALSE);
      if (next) ::SetFocus(next);
    } else {
      const LONG kind = style & BS_TYPEMASK;
      if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) ::SetFocus(hwnd);
      SendMessageW(hwnd, BM_CLICK, 0, 0);
    }
    return true;
  }
  return false;
}

void Dispatch(MSG& msg) {
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && msg.hwnd) {
    TWindow* form = TWindow::FromHandle(GetAncestor(msg.hwnd, GA_ROOT));
    if (form && form->PreTranslate(msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

}  // namespace ui
