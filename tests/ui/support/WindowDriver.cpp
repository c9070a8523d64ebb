#include "tests/ui/support/WindowDriver.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <set>

#include "ui/layer/Text.h"

namespace uitest {

namespace {

constexpr UINT kRunFunction = WM_APP + 77;

LRESULT CALLBACK DriverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunFunction) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The message-only window of the user-interface thread through which
// helper threads run functions there. Made by the first caller, which must
// be that thread.
HWND DriverWindow() {
  static HWND window = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DriverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SverkolTestDriver";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
  }();
  return window;
}

std::vector<HWND> VisibleTopWindows() {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd))
          reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool Matches(HWND hwnd, const std::wstring& className, const std::wstring& caption) {
  return (className.empty() || ClassOf(hwnd) == className) &&
         (caption.empty() || WindowText(hwnd) == caption);
}

// Every test program: COM for the shell and the common controls.
class TUiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES |
                                                           ICC_TREEVIEW_CLASSES |
                                                           ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    DriverWindow();
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TUiEnvironment);

}  // namespace

HWND FindTopWindow(const std::wstring& className, const std::wstring& caption) {
  for (HWND hwnd : VisibleTopWindows())
    if (Matches(hwnd, className, caption)) return hwnd;
  return nullptr;
}

HWND FindChild(HWND parent, int id) {
  for (HWND child : Children(parent)) {
    if (GetDlgCtrlID(child) == id) return child;
    if (HWND inner = FindChild(child, id)) return inner;
  }
  return nullptr;
}

HWND FindChildByText(HWND parent, const std::wstring& className, const std::wstring& text) {
  for (HWND child : Children(parent)) {
    if (Matches(child, className, text) && !text.empty()) return child;
    if (HWND inner = FindChildByText(child, className, text)) return inner;
  }
  return nullptr;
}

std::wstring WindowText(HWND window) {
  wchar_t text[4096] = {};
  GetWindowTextW(window, text, 4096);
  return text;
}

std::wstring ShownText(const std::wstring& text) {
  std::wstring shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

std::string ShownText(const std::string& utf8) { return ui::Narrow(ShownText(ui::Widen(utf8))); }

wchar_t MnemonicOf(const std::wstring& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] != L'&') return text[i + 1];
    ++i;
  }
  return 0;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

RECT ChildBounds(HWND child) {
  RECT r = {};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

void Click(HWND window, int id) {
  if (HWND button = FindChild(window, id)) SendMessageW(button, BM_CLICK, 0, 0);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return done();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void Pump(DWORD ms) {
  DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}

void RunOnUiThread(const std::function<void()>& fn) {
  SendMessageW(DriverWindow(), kRunFunction, 0, reinterpret_cast<LPARAM>(&fn));
}

TModalAnswer::TModalAnswer(std::wstring className, std::wstring caption,
                           std::function<void(HWND)> answer, DWORD timeoutMs) {
  DriverWindow();
  std::vector<HWND> before = VisibleTopWindows();
  std::set<HWND> known(before.begin(), before.end());
  thread_ = std::thread([this, className, caption, answer, timeoutMs, known] {
    DWORD start = GetTickCount();
    while (!cancelled_ && GetTickCount() - start < timeoutMs) {
      for (HWND hwnd : VisibleTopWindows()) {
        if (known.count(hwnd) || !Matches(hwnd, className, caption)) continue;
        RunOnUiThread([&] { answer(hwnd); });
        answered_ = true;
        done_ = true;
        return;
      }
      Sleep(20);
    }
    done_ = true;
  });
}

TModalAnswer::~TModalAnswer() {
  cancelled_ = true;
  Wait();
}

bool TModalAnswer::Wait() {
  // The helper may be sending to this thread: serve sent messages meanwhile.
  while (!done_) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    Sleep(5);
  }
  if (thread_.joinable()) thread_.join();
  return answered_;
}

TMessageBoxAnswer::TMessageBoxAnswer(std::wstring caption, int button, DWORD timeoutMs)
    : answer_(L"#32770", caption,
              [this, button](HWND box) {
                seen_.Shown = true;
                seen_.Caption = WindowText(box);
                seen_.Owner = GetWindow(box, GW_OWNER);
                for (HWND child : Children(box)) {
                  std::wstring kind = ClassOf(child);
                  LONG style = GetWindowLongW(child, GWL_STYLE);
                  if (lstrcmpiW(kind.c_str(), L"Button") == 0 && (style & WS_VISIBLE))
                    seen_.Buttons.push_back(WindowText(child));
                  if (lstrcmpiW(kind.c_str(), L"Static") == 0) {
                    if ((style & SS_TYPEMASK) == SS_ICON) {
                      if ((style & WS_VISIBLE) && SendMessageW(child, STM_GETICON, 0, 0))
                        seen_.HasIcon = true;
                    } else if (GetDlgCtrlID(child) == 0xFFFF) {
                      seen_.Text = WindowText(child);
                    }
                  }
                }
                SendMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
              },
              timeoutMs) {}

const TMessageBoxSeen& TMessageBoxAnswer::Wait() {
  answer_.Wait();
  return seen_;
}

void TItemListFree::operator()(ITEMIDLIST* list) const { ILFree(list); }

TItemList ParsePath(const std::wstring& path) {
  PIDLIST_ABSOLUTE list = nullptr;
  if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr))) list = nullptr;
  return TItemList(list);
}

TItemList SpecialFolder(int csidl) {
  PIDLIST_ABSOLUTE list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list))) list = nullptr;
  return TItemList(list);
}

}  // namespace uitest
