// What the result window's tests share: the window made once per test
// program, tables built in place, reading the grid, and answering the modal
// dialogs that a command opens.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Scan.h"
#include "engine/Shared.h"
#include "tests/support/Entries.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/TempTree.h"
#include "ui/Result.h"
#include "ui/layer/MessageLoop.h"
#include "ui/layer/Window.h"

namespace resulttest {

// MS-DOS date and time.
inline std::int32_t DosTime(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0) {
  const auto date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
  const auto time = static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
  return static_cast<std::int32_t>(date << 16 | time);
}

inline void Pump() { ui::ProcessPendingMessages(); }

// From a helper thread: the menu window that a menu opened on the
// user-interface thread shows, once it is visible; nullptr after timeoutMs.
inline HWND WaitForOpenMenu(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (menu && IsWindowVisible(menu)) return menu;
  }
  return nullptr;
}

// The result window, made once and shown (not modally) for each test.
class ResultWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ui::CreateResultForm(GetModuleHandleW(nullptr));
    // Shown once: under Wine without a window manager each hiding waits.
    ui::ResultForm->Show();
  }
  void SetUp() override {
    ASSERT_NE(ui::ResultForm, nullptr);
    FolderTable.clear();
    FileTable.clear();
    MatchCriteria = {};
    Pump();
  }

  static ui::TResultForm& Form() { return *ui::ResultForm; }
  static HWND List() { return ui::ResultForm->DoublesList.Handle(); }
  static int Rows() { return ListView_GetItemCount(List()); }
  static std::wstring Cell(int row, int column) {
    wchar_t text[600] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 600;
    SendMessageW(List(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  static std::vector<std::wstring> Column(int column) {
    std::vector<std::wstring> texts;
    for (int row = 0; row < Rows(); ++row) texts.push_back(Cell(row, column));
    return texts;
  }
  static std::wstring Header(int column) {
    wchar_t text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 64;
    SendMessageW(List(), LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    return text;
  }
  static bool Selected(int row) {
    return ListView_GetItemState(List(), row, LVIS_SELECTED) != 0;
  }
  static std::vector<int> SelectedRows() {
    std::vector<int> rows;
    for (int row = 0; row < Rows(); ++row)
      if (Selected(row)) rows.push_back(row);
    return rows;
  }
  // The names of the file table, in order.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const TFileEntry& e : FileTable) names.emplace_back(e.Name.View());
    return names;
  }
  // A key as the keyboard sends it to the grid, through the message loop
  // (where the window's keyboard handling sees it first), with Ctrl and
  // Shift held as given.
  static void PressKey(WORD key, bool control = false, bool shift = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const BYTE oldControl = keys[VK_CONTROL], oldShift = keys[VK_SHIFT];
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageW(List(), WM_KEYDOWN, key, 1);
    if (key == VK_SPACE) PostMessageW(List(), WM_CHAR, L' ', 1);
    PostMessageW(List(), WM_KEYUP, key, 0xC0000001);
    Pump();
    keys[VK_CONTROL] = oldControl;
    keys[VK_SHIFT] = oldShift;
    SetKeyboardState(keys);
  }
  // A click on a row of the grid, with the keys given (MK_CONTROL, MK_SHIFT).
  static void ClickRow(int row, WPARAM keys = 0) {
    RECT r{};
    ListView_GetItemRect(List(), row, &r, LVIR_BOUNDS);
    const LPARAM at = MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
    // The list follows the mouse until the button comes up: queue that first.
    PostMessageW(List(), WM_LBUTTONUP, keys, at);
    SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    Pump();
  }
  // A right click on a row; the context menu it opens is closed at once.
  static void RightClickRow(int row) {
    RECT r{};
    ListView_GetItemRect(List(), row, &r, LVIR_BOUNDS);
    const LPARAM at = MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
    std::thread closer([] {
      if (HWND menu = WaitForOpenMenu(4000)) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    PostMessageW(List(), WM_RBUTTONUP, 0, at);
    SendMessageW(List(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    Pump();
    closer.join();
  }
  // A press on a row, the mouse moved over the rows given with the button
  // down, and the button let go there (the keys held throughout).
  static void DragRows(int from, std::initializer_list<int> over, WPARAM keys = 0) {
    auto at = [](int row) {
      RECT r{};
      ListView_GetItemRect(List(), row, &r, LVIR_BOUNDS);
      return MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
    };
    // Queued first: the list may follow the mouse until the button comes up.
    int last = from;
    for (const int row : over) {
      PostMessageW(List(), WM_MOUSEMOVE, MK_LBUTTON | keys, at(row));
      last = row;
    }
    PostMessageW(List(), WM_LBUTTONUP, keys, at(last));
    SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON | keys, at(from));
    Pump();
  }
};

// What one dialog box showed.
struct TDialogSeen {
  HWND Owner = nullptr;
  std::wstring Caption;
  std::vector<std::wstring> Texts;    // its static texts
  std::vector<std::wstring> Buttons;  // its visible buttons' texts
  std::wstring AllTexts() const {
    std::wstring all;
    for (const auto& t : Texts) all += t + L"\n";
    return all;
  }
};

// Answers on a helper thread the dialog boxes of this program (top-level
// windows of the dialog class) that a command opens, one after another:
// waits for each, notes what it shows, answers it with the next answer and
// waits for it to go. The test runs the command after making this; the
// command returns once its dialogs are answered.
class DialogAnswer {
 public:
  using Answer = std::function<void(HWND)>;
  explicit DialogAnswer(std::vector<Answer> answers, int timeoutMs = 15000)
      : answers_(std::move(answers)) {
    thread_ = std::thread([this, timeoutMs] { Run(timeoutMs); });
  }
  explicit DialogAnswer(Answer answer, int timeoutMs = 15000)
      : DialogAnswer(std::vector<Answer>{std::move(answer)}, timeoutMs) {}
  ~DialogAnswer() { thread_.join(); }

  // Waits until every dialog was answered (true) or the time ran out.
  bool Answered() {
    while (!finished_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return seen_.size() == answers_.size();
  }
  const std::vector<TDialogSeen>& Seen() {
    Answered();
    return seen_;
  }

  // Presses a button of the dialog (IDOK, IDYES, IDNO, IDCANCEL).
  static Answer Press(int id) {
    return [id](HWND dialog) {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    };
  }
  // A file dialog's file name box.
  static HWND FileNameBox(HWND dialog) {
    HWND box = GetDlgItem(dialog, cmb13);
    return box ? box : GetDlgItem(dialog, edt1);
  }
  static std::wstring FileName(HWND dialog) {
    wchar_t text[1024] = {};
    SendMessageW(FileNameBox(dialog), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
  }
  // Types a name into a file dialog and presses its OK button.
  static Answer ChooseFile(const std::wstring& name) {
    return [name](HWND dialog) {
      SendMessageW(FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
      Press(IDOK)(dialog);
    };
  }

 private:
  static BOOL CALLBACK Collect(HWND child, LPARAM seen) {
    auto* out = reinterpret_cast<TDialogSeen*>(seen);
    wchar_t name[32] = {}, text[1024] = {};
    GetClassNameW(child, name, 32);
    SendMessageW(child, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    if (lstrcmpiW(name, L"Static") == 0 && text[0]) out->Texts.push_back(text);
    if (lstrcmpiW(name, L"Button") == 0 && IsWindowVisible(child)) out->Buttons.push_back(text);
    return TRUE;
  }
  static BOOL CALLBACK Find(HWND hwnd, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (process == GetCurrentProcessId() && IsWindowVisible(hwnd) &&
        lstrcmpW(name, L"#32770") == 0) {
      *reinterpret_cast<HWND*>(found) = hwnd;
      return FALSE;
    }
    return TRUE;
  }
  void Run(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const Answer& answer : answers_) {
      HWND dialog = nullptr;
      while (!dialog && std::chrono::steady_clock::now() < end) {
        EnumWindows(Find, reinterpret_cast<LPARAM>(&dialog));
        if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!dialog) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it settle
      TDialogSeen seen;
      wchar_t caption[256] = {};
      SendMessageW(dialog, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(caption));
      seen.Caption = caption;
      seen.Owner = GetWindow(dialog, GW_OWNER);
      EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&seen));
      seen_.push_back(seen);
      answer(dialog);
      while (IsWindow(dialog) && IsWindowVisible(dialog) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    finished_ = true;
  }

  std::vector<Answer> answers_;
  std::vector<TDialogSeen> seen_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace resulttest
