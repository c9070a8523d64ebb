// The program's windows timed on a real tree (Windows build, under Wine):
// the main window lists the folder through its picker and scans with its
// default criteria (Start to "Найдено"), then the result window opens from
// "Смотреть результат" and, inside its modal loop, every command runs
// through the window's own handlers: the five sorts, selecting and
// the selection patterns of the cleaning-up commands (each "all but one"
// rule on the rows regrouped into groups of two, three and ten, a random
// half of the rows, every other row), removing a run of half the rows, save
// and load through the file dialogs, End in the grid. Each step is checked to have done its work; the exit
// code is 1 when one did not (the smoke run in the tests relies on that).
//   sverkol-windowbench.exe FOLDER RESULTFILE
// Prints one line a step ("step <name> <seconds>"), one a selection pattern
// ("pattern <name> select <seconds> read <seconds> rule <seconds>") and a
// line "result key=value ..." for scripts.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <objbase.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Selection.h"
#include "engine/Shared.h"
#include "tests/ui/support/WindowDriver.h"
#include "ui/AddFolder.h"
#include "ui/Help.h"
#include "ui/Result.h"
#include "ui/layer/Controls.h"
#include "ui/layer/MessageLoop.h"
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

// A click on a row of the grid with the keys given (MK_CONTROL, MK_SHIFT),
// as the window tests make one: the button's release queued first, since
// the list may follow the mouse until it comes up.
void ClickRow(HWND list, int row, WPARAM keys) {
  RECT r{};
  ListView_GetItemRect(list, row, &r, LVIR_BOUNDS);
  const LPARAM at = MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
  PostMessageW(list, WM_LBUTTONUP, keys, at);
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
  ui::ProcessPendingMessages();
}

// One selection pattern: the command that selects it, with the painting
// it causes and the summary it shows; then the selection read back as the
// commands on it read it, with the summary once more. Checked against the
// set the command was to select (expected), through the form and through
// the grid's count.
void Pattern(const std::string& name, const TRowSet& expected, double ruleSeconds,
             const std::function<void()>& select) {
  ui::TResultForm& form = *ui::ResultForm;
  const auto start = Clock::now();
  select();
  UpdateWindow(form.DoublesList.Handle());
  const double selecting = Since(start);
  TRowSet got;
  const auto readStart = Clock::now();
  got = form.SelectedRows();
  form.ShowSummary();
  const double reading = Since(readStart);
  std::printf("pattern %-32s select %8.3f s read %8.3f s rule %8.3f s\n", name.c_str(), selecting,
              reading, ruleSeconds);
  std::fflush(stdout);
  Check(got == expected, ("the grid holds the set selected: " + name).c_str());
  Check(form.DoublesList.SelectedCount() == static_cast<int>(expected.size()),
        ("the grid counts the set selected: " + name).c_str());
}

// The selections the cleaning-up commands make, on every row of the table
// (sorted by group): each "all but one" rule with the rows regrouped into
// groups of two, three and ten (the same rows, times and paths; the groups'
// numbers put back at the end), a random half of the rows and every other
// row, then a Ctrl+click and a plain click on a row after the random half.
void SelectionPatterns(std::size_t rows) {
  ui::TResultForm& form = *ui::ResultForm;
  HWND list = form.DoublesList.Handle();
  std::vector<std::uint32_t> groups;
  groups.reserve(rows);
  for (const TFileEntry& entry : FileTable) groups.push_back(entry.Group);
  const struct {
    const char* Name;
    TKeepRule Rule;
    int Command;
  } rules[] = {{"first", TKeepRule::First, ui::TResultForm::kAllButFirst},
               {"oldest", TKeepRule::Oldest, ui::TResultForm::kAllButOldest},
               {"newest", TKeepRule::Newest, ui::TResultForm::kAllButNewest},
               {"shortest", TKeepRule::Shortest, ui::TResultForm::kAllButShortest}};
  for (const std::size_t size : {2u, 3u, 10u}) {
    for (std::size_t i = 0; i < rows; ++i) FileTable[i].Group = static_cast<std::uint32_t>(i / size + 1);
    form.ShowResult();
    for (const auto& rule : rules) {
      auto start = Clock::now();
      const TRowSet expected = SelectAllButOne(rule.Rule);
      const double ruleSeconds = Since(start);
      Pattern("groups of " + std::to_string(size) + ", all but " + rule.Name, expected, ruleSeconds,
              [&] { form.MenuClick(rule.Command); });
    }
  }
  for (std::size_t i = 0; i < rows; ++i) FileTable[i].Group = groups[i];
  form.ShowResult();

  std::mt19937 random(2025);
  TRowSet half, apart;
  for (std::uint32_t i = 0; i < rows; ++i) {
    if (random() & 1) half.push_back(i);
    if (i % 2 == 0) apart.push_back(i);
  }
  Pattern("every other row", apart, 0, [&] { form.SelectRows(apart); });
  Pattern("a random half", half, 0, [&] { form.SelectRows(half); });

  // A row the random half left out, in view: Ctrl+click adds it to the set.
  int row = 0;
  while (std::binary_search(half.begin(), half.end(), static_cast<std::uint32_t>(row))) ++row;
  TRowSet added = half;
  added.insert(std::lower_bound(added.begin(), added.end(), static_cast<std::uint32_t>(row)),
               static_cast<std::uint32_t>(row));
  Pattern("Ctrl+click after the random half", added, 0, [&] { ClickRow(list, row, MK_CONTROL); });
  Pattern("a click after it", TRowSet{static_cast<std::uint32_t>(row)}, 0,
          [&] { ClickRow(list, row, 0); });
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

  SelectionPatterns(rows);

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
