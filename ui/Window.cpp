#include "ui/Window.h"

#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "ui/Controls.h"

namespace ui {

namespace {

constexpr wchar_t kFormProperty[] = L"Sverkol.Form";

std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  std::wstring result(length, L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length);
  return result;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string result(length, '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length, nullptr, nullptr);
  return result;
}

bool RegisterFormClass(HINSTANCE instance, const std::wstring& className, WNDPROC procedure) {
  static std::set<std::wstring> registered;
  if (registered.count(className)) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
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

// Hands one message to its window, after its form's keyboard handling.
void Dispatch(MSG& msg);

std::wstring Widen(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string Narrow(std::wstring_view text) { return FromWide(CP_UTF8, text); }
std::wstring FromAnsi(std::string_view ansi) { return ToWide(CP_ACP, ansi); }
std::string ToAnsi(std::wstring_view text) { return FromWide(CP_ACP, text); }

HFONT GetFont(const wchar_t* face, int pixels, bool bold, BYTE charset) {
  static std::mutex lock;
  static std::map<std::tuple<std::wstring, int, bool, BYTE>, HFONT> fonts;
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_tuple(std::wstring(face), pixels, bold, charset);
  auto found = fonts.find(key);
  if (found != fonts.end()) return found->second;
  LOGFONTW lf = {};
  lf.lfHeight = -pixels;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  fonts.emplace(key, font);
  return font;
}

HFONT DefaultFont(bool bold) { return GetFont(L"MS Sans Serif", 11, bold); }

HICON ProgramIcon(HINSTANCE instance) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0,
                                       LR_DEFAULTSIZE | LR_SHARED));
}

TWindow::~TWindow() {
  // A derived window's members are gone by now: no handler may run.
  commands_.clear();
  notifies_.clear();
  messages_.clear();
  Destroy();
  if (backgroundBrush_) DeleteObject(backgroundBrush_);
}

TWindow* TWindow::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  return static_cast<TWindow*>(GetPropW(hwnd, kFormProperty));
}

bool TWindow::CreateForm(HINSTANCE instance, const TFormParams& p) {
  if (handle_) return true;
  std::wstring className = Widen(p.ClassName);
  if (!RegisterFormClass(instance, className, WindowProc)) return false;
  background_ = p.Background;
  if (background_ != CLR_INVALID) backgroundBrush_ = CreateSolidBrush(background_);
  dialogKeys_ = p.DialogKeys;
  owner_ = p.Owner;

  RECT r = {0, 0, p.Width, p.Height};
  if (p.ClientSize) AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
  int width = r.right - r.left, height = r.bottom - r.top;
  int left = p.Left, top = p.Top;
  if (p.Centered) {
    left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  if (p.FixedSize) {
    minWidth_ = width;
    minHeight_ = height;
  }
  CreateWindowExW(p.ExStyle, className.c_str(), Widen(p.Caption).c_str(), p.Style, left, top, width,
                  height, p.Owner, nullptr, instance, this);
  return handle_ != nullptr;
}

LRESULT CALLBACK TWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* created = static_cast<TWindow*>(create->lpCreateParams);
    created->handle_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    SetPropW(hwnd, kFormProperty, created);
  }
  TWindow* self = reinterpret_cast<TWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = handle_;
  if (message == WM_NCDESTROY) {
    LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    RemovePropW(hwnd, kFormProperty);
    handle_ = nullptr;
    return result;
  }
  if (message == WM_CLOSE && inModal_) {  // closing a modal window cancels it
    ModalResult(kMrCancel);
    return 0;
  }
  auto handled = messages_.find(message);
  if (handled != messages_.end()) return handled->second(wParam, lParam);

  switch (message) {
    case WM_COMMAND: {
      if (lParam == 0) break;
      auto command = commands_.find(MAKELONG(LOWORD(wParam), HIWORD(wParam)));
      if (command != commands_.end()) {
        Handler handler = command->second;  // the handler may change the map
        handler();
        return 0;
      }
      break;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      auto notify = notifies_.find({header->idFrom, header->code});
      if (notify != notifies_.end()) {
        NotifyHandler handler = notify->second;
        return handler(header);
      }
      break;
    }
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
      break;
    case WM_GETMINMAXINFO:
      if (minWidth_ > 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {minWidth_, minHeight_};
        info->ptMaxTrackSize = {minWidth_, minHeight_};
        info->ptMaxSize = {minWidth_, minHeight_};
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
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

void TWindow::OnCommand(const TControl& control, WORD code, Handler handler) {
  commands_[MAKELONG(control.Id(), code)] = std::move(handler);
}

void TWindow::OnNotify(const TControl& control, UINT code, NotifyHandler handler) {
  notifies_[{static_cast<UINT_PTR>(control.Id()), code}] = std::move(handler);
}

void TWindow::OnMessage(UINT message, MessageHandler handler) {
  messages_[message] = std::move(handler);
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
    if (msg.wParam == VK_ESCAPE) return true;  // Esc does nothing
    if (msg.wParam == VK_RETURN) {
      // Enter presses the focused push button, and nothing else.
      if (msg.message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        wchar_t name[16] = {};
        if (focus) GetClassNameW(focus, name, 16);
        LONG style = focus ? GetWindowLongW(focus, GWL_STYLE) : 0;
        if (lstrcmpiW(name, L"Button") == 0 &&
            ((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON))
          SendMessageW(focus, BM_CLICK, 0, 0);
      }
      return true;
    }
  }
  return IsDialogMessageW(handle_, &msg) != FALSE;
}

void Dispatch(MSG& msg) {
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && msg.hwnd) {
    TWindow* form = TWindow::FromHandle(GetAncestor(msg.hwnd, GA_ROOT));
    if (form && form->PreTranslate(msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool ProcessMessage(MSG& msg) {
  BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  Dispatch(msg);
  return true;
}

int RunMessageLoop() {
  MSG msg = {};
  while (ProcessMessage(msg)) {
  }
  // ProcessMessage posted WM_QUIT again; take it so it ends nothing else.
  PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  return static_cast<int>(msg.wParam);
}

void ProcessPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    Dispatch(msg);
  }
}

}  // namespace ui
