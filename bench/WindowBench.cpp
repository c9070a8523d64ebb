// The program's windows timed on a real tree (Windows build, under Wine):
// the main window lists the folder through its picker and scans with its
// default criteria (Start to "Найдено"), then the result window opens from
// "Смотреть результат" and, inside its modal loop, every command runs
// through the window's own handlers: the five sorts, selecting and
// removing a run of half the rows, save and load through the file dialogs,
// End in the grid. Each step is checked to have done its work; the exit
// code is 1 when one did not (the smoke run in the tests relies on that).
//   sverkol-windowbench.exe FOLDER RESULTFILE
// Prints one line a step ("step <name> <seconds>") and a line
// "result key=value ..." for scripts.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <objbase.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/Shared.h"
#include "tests/ui/support/WindowDriver.h"
#include "ui/AddFolder.h"
#include "ui/Help.h"
#include "ui/Result.h"
#include "ui/layer/Controls.h"
#include "ui/main.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int failures = 0;

void Step(const char* name, double seconds) {
  std::printf("step %-28s %8.3f s\n", name, seconds);
  std::fflush(stdout);
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what);
  std::fflush(stdout);
  ++failures;
}

std::size_t PeakBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize;
}

// A command that opens a file dialog, the dialog answered with name on a
// helper thread as a user would type it; the command's time, the dialog
// included.
double WithFileDialog(const std::wstring& name, void (ui::TResultForm::*command)()) {
  std::thread answer([name] {
    const auto end = Clock::now() + std::chrono::seconds(60);
    HWND dialog = nullptr;
    while (!dialog && Clock::now() < end) {
      dialog = uitest::FindTopWindow(L"#32770", L"");
      if (!dialog) Sleep(5);
    }
    if (!dialog) return;
    HWND box = GetDlgItem(dialog, cmb13);
    if (!box) box = GetDlgItem(dialog, edt1);
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  });
  const auto start = Clock::now();
  (ui::ResultForm->*command)();
  const double seconds = Since(start);
  answer.join();
  return seconds;
}

// Every command of the result window, run on its thread inside its modal
// loop; closes the window at the end.
void ResultWindowSteps(const std::wstring& resultFile, std::size_t rows) {
  ui::TResultForm& form = *ui::ResultForm;
  HWND list = form.DoublesList.Handle();
  const struct {
    const char* Name;
    ui::TButton ui::TResultForm::*Button;
  } sorts[] = {{"sort by name", &ui::TResultForm::Button2},
               {"sort by size", &ui::TResultForm::Button3},
               {"sort by time", &ui::TResultForm::Button4},
               {"sort by folder", &ui::TResultForm::Button5},
               {"sort by group", &ui::TResultForm::Button1}};
  for (const auto& sort : sorts) {
    const auto start = Clock::now();
    (form.*sort.Button).Click();
    UpdateWindow(list);
    Step(sort.Name, Since(start));
    Check(FileTable.size() == rows && ListView_GetItemCount(list) == static_cast<int>(rows),
          "a sort keeps every row");
  }
  Check(rows == 0 || FileTable.front().Group == 1, "sorted by group, group 1 first");

  // Half the rows, from the top, as a Shift+click would select them.
  const int half = static_cast<int>(rows / 2);
  auto start = Clock::now();
  form.DoublesList.SelectRun(0, half - 1);
  UpdateWindow(list);
  Step("select half the rows", Since(start));
  start = Clock::now();
  form.SpeedButton5.Click();  // "Удалить из списка"
  UpdateWindow(list);
  Step("remove half the rows", Since(start));
  const std::size_t left = rows - static_cast<std::size_t>(half);
  Check(FileTable.size() == left && ListView_GetItemCount(list) == static_cast<int>(left),
        "removal leaves the other half");

  Step("save", WithFileDialog(resultFile, &ui::TResultForm::SaveToFileClick));
  WIN32_FILE_ATTRIBUTE_DATA saved{};
  Check(GetFileAttributesExW(resultFile.c_str(), GetFileExInfoStandard, &saved) != 0 &&
            (saved.nFileSizeLow != 0 || saved.nFileSizeHigh != 0),
        "the result file was written");
  FileTable.clear();
  form.ShowResult();
  Step("load", WithFileDialog(resultFile, &ui::TResultForm::LoadFromFileClick));
  UpdateWindow(list);
  Check(FileTable.size() == left && ListView_GetItemCount(list) == static_cast<int>(left),
        "loading gives back the saved rows");

  SetFocus(list);
  start = Clock::now();
  SendMessageW(list, WM_KEYDOWN, VK_END, 0);
  SendMessageW(list, WM_KEYUP, VK_END, 0);
  UpdateWindow(list);
  Step("End in the grid", Since(start));
  RECT last{};
  RECT client{};
  GetClientRect(list, &client);
  Check(left == 0 || (ListView_GetItemRect(list, static_cast<int>(left) - 1, &last, LVIR_BOUNDS) &&
                      last.bottom <= client.bottom && last.top >= 0),
        "End shows the last row");
  form.CloseResultClick();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sverkol-windowbench FOLDER RESULTFILE\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::wstring resultFile = ui::FromAnsi(argv[2]);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES |
                                                         ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);

  HINSTANCE instance = GetModuleHandleW(nullptr);
  ui::TMainForm mainForm;
  if (!mainForm.Create(instance, /*quitOnClose=*/false)) return 2;
  ui::MainForm = &mainForm;
  ui::CreateResultForm(instance);
  ui::THelpForm help;
  help.Create(instance);
  ui::HelpForm = &help;
  mainForm.Show();
  uitest::Pump(50);

  {
    uitest::TModalAnswer answer(L"TAddFolderDialog", L"", [&](HWND dialog) {
      ui::TAddFolderDialog& picker = *mainForm.AddFolderDialog();
      Check(picker.SelectFolder(uitest::ParsePath(ui::FromAnsi(folder)).get()),
            "the picker selects the folder");
      uitest::Click(dialog, picker.OkButton.Id());
    });
    mainForm.AddButton.Click();
    Check(answer.Wait(), "the folder picker was answered");
  }
  Check(mainForm.Folders().size() == 1, "one folder listed");

  const std::size_t peakBeforeScan = PeakBytes();
  const std::string found(scantext::kFoundPrefix);
  auto start = Clock::now();
  mainForm.StartButton.Click();
  const bool ended = uitest::PumpUntil(
      [&] { return !mainForm.Scanning() && mainForm.OperationName.Text().rfind(found, 0) == 0; },
      30 * 60 * 1000);
  const double scan = Since(start);
  Step("Start to Найдено", scan);
  Check(ended, "the scan ends with Найдено");
  const std::size_t peakAtFound = PeakBytes();
  const std::size_t rows = FileTable.size();
  Check(rows >= 2, "the scan found duplicates");

  // The result window: its first paint is the time from the click to the
  // moment the answer, run inside its modal loop, has painted the grid
  // (including up to 20 ms of the helper's polling).
  double opened = 0;
  {
    uitest::TModalAnswer answer(L"TResultForm", L"", [&](HWND) {
      UpdateWindow(ui::ResultForm->Handle());
      opened = Since(start);
      Step("result window painted", opened);
      Check(ListView_GetItemCount(ui::ResultForm->DoublesList.Handle()) == static_cast<int>(rows),
            "the result window shows every row");
      ResultWindowSteps(resultFile, rows);
    }, 30 * 60 * 1000);
    start = Clock::now();
    mainForm.ResultButton.Click();  // returns when the result window is closed
    Check(answer.Wait(), "the result window opened");
  }
  const std::size_t peak = PeakBytes();
  std::printf("result rows=%zu scan=%.3f opened=%.3f peak_before_scan_mib=%.1f "
              "peak_at_found_mib=%.1f peak_mib=%.1f failures=%d\n",
              rows, scan, opened, peakBeforeScan / 1048576.0, peakAtFound / 1048576.0,
              peak / 1048576.0, failures);
  std::fflush(stdout);
  FileTable.clear();
  FolderTable.clear();
  DestroyWindow(mainForm.Handle());
  return failures == 0 ? 0 : 1;
}
