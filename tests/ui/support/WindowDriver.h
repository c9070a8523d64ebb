// Helpers for window tests: find windows and controls, click buttons, run
// the messages until something happens, answer modal windows and message
// boxes from the test, and make temporary folder trees.
//
// The thread that runs the tests is the user-interface thread. A modal
// window blocks it inside its own message loop, so a test answers one by
// starting a TModalAnswer before the click that shows it: a helper thread
// waits for the window and then runs the answer on the user-interface
// thread (sent through a message-only window, which every modal loop
// serves), where it may call the window's own members.
//   uitest::TModalAnswer answer(L"TAddFolderDialog", L"", [&](HWND dialog) {
//     picker->SelectFolder(pidl);
//     uitest::Click(dialog, picker->OkButton.Id());
//   });
//   form.AddButton.Click();
//   EXPECT_TRUE(answer.Wait());
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace uitest {

// A visible top-level window of this process with the class and caption
// (either may be empty: any); nullptr when there is none.
HWND FindTopWindow(const std::wstring& className, const std::wstring& caption);
// A child at any depth with this control id; nullptr when there is none.
HWND FindChild(HWND parent, int id);
// A child at any depth with this class (empty: any) and text.
HWND FindChildByText(HWND parent, const std::wstring& className, const std::wstring& text);
std::wstring WindowText(HWND window);
// A control's text as a button or a label with mnemonics shows it: each
// "&" that marks a letter left out ("&&" shows one "&"); and the letter
// marked, 0 for none.
std::wstring ShownText(const std::wstring& text);
std::string ShownText(const std::string& utf8);
wchar_t MnemonicOf(const std::wstring& text);
std::wstring ClassOf(HWND window);
// Position and size relative to the parent's client area.
RECT ChildBounds(HWND child);
// The direct children in z-order (the order of creation, which is the tab
// order).
std::vector<HWND> Children(HWND parent);

// Clicks the control with this id as the user would (nothing happens when
// it is disabled). From any thread.
void Click(HWND window, int id);

// Runs the messages of this thread until done() or the timeout; returns
// done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000);
// Runs the messages of this thread for a while.
void Pump(DWORD ms);

// Runs fn on the user-interface thread and returns when it has run.
void RunOnUiThread(const std::function<void()>& fn);

// Answers the next visible top-level window of this process with the
// class and caption (either may be empty: any), not counting the windows
// visible when it was made; see above.
class TModalAnswer {
 public:
  TModalAnswer(std::wstring className, std::wstring caption, std::function<void(HWND)> answer,
               DWORD timeoutMs = 20000);
  ~TModalAnswer();
  TModalAnswer(const TModalAnswer&) = delete;
  TModalAnswer& operator=(const TModalAnswer&) = delete;

  // Waits for the helper: true when a window appeared and was answered.
  bool Wait();
  // Stops waiting for a window that may not come (a refused command).
  void Cancel() { cancelled_ = true; }

 private:
  std::thread thread_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> answered_{false};
  std::atomic<bool> done_{false};
};

// What a message box showed.
struct TMessageBoxSeen {
  bool Shown = false;
  std::wstring Caption;
  std::wstring Text;
  HWND Owner = nullptr;
  bool HasIcon = false;
  std::vector<std::wstring> Buttons;
};

// Answers the next message box with this caption by pressing the button
// with this id (IDOK, IDYES, ...), after recording what it showed.
class TMessageBoxAnswer {
 public:
  TMessageBoxAnswer(std::wstring caption, int button, DWORD timeoutMs = 20000);
  // Waits for the box: what it showed (Shown false when none appeared).
  const TMessageBoxSeen& Wait();

 private:
  TMessageBoxSeen seen_;
  TModalAnswer answer_;
};

// Absolute shell item lists: of a file-system path, of a special folder
// (CSIDL_DRIVES, ...); empty when the shell has none.
struct TItemListFree {
  void operator()(ITEMIDLIST* list) const;
};
using TItemList = std::unique_ptr<ITEMIDLIST, TItemListFree>;
TItemList ParsePath(const std::wstring& path);
TItemList SpecialFolder(int csidl);

}  // namespace uitest
