// The program's start-up, run as the built program: the main window shown,
// the result window and the help window made hidden, and the program ending
// when the main window closes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/support/WindowDriver.h"
#include "ui/layer/Window.h"

namespace {

struct TFound {
  DWORD Pid;
  std::wstring Class;
  HWND Window = nullptr;
};

// A top-level window of another process with this class, shown or not.
HWND WindowOf(DWORD pid, const std::wstring& className) {
  TFound found{pid, className};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<TFound*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == f->Pid && uitest::ClassOf(hwnd) == f->Class) {
          f->Window = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.Window;
}

TEST(StartUp, ThreeWindowsThenTheEventLoopUntilTheMainWindowCloses) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program = self;
  program = program.substr(0, program.rfind(L'\\')) + L"\\..\\..\\app\\Sverkol.exe";
  if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the program is not built";

  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  std::wstring command = L"\"" + program + L"\"";
  ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &si, &pi));
  HWND main = nullptr;
  for (int i = 0; i < 300 && !(main && IsWindowVisible(main)); ++i) {
    Sleep(50);
    main = WindowOf(pi.dwProcessId, L"TMainForm");
  }
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(uitest::WindowText(main), ui::Widen("Сверкол"));
  HWND result = WindowOf(pi.dwProcessId, L"TResultForm");
  HWND help = WindowOf(pi.dwProcessId, L"THelpForm");
  ASSERT_NE(result, nullptr);
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(IsWindowVisible(result));
  EXPECT_FALSE(IsWindowVisible(help));

  // The help window's close box only hides it; the main window's ends the
  // program.
  PostMessageW(help, WM_CLOSE, 0, 0);
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
