// Scans from the main window: the report queue, a whole scan of a small
// tree with the texts the labels end with, Stop, the refusals while
// scanning, and closing during a scan.
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/ContentCache.h"
#include "engine/ReadPlan.h"
#include "engine/Scan.h"
#include "engine/Shared.h"
#include "tests/support/Entries.h"
#include "tests/support/ScopedSeam.h"
#include "tests/ui/MainFixture.h"
#include "ui/AddFolder.h"
#include "ui/ScanQueue.h"

namespace {

using Kind = ui::TScanReportQueue::TKind;
using Report = ui::TScanReportQueue::TReport;
// The main window's fixture under a name of this program's own.
using MainWindowTaskbar = MainWindowTest;

constexpr UINT kWake = WM_APP + 5;

int TakeWakeUps(HWND window) {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, window, kWake, kWake, PM_REMOVE)) ++count;
  return count;
}

TEST(ScanReportQueue, OneWakeUpProgressReplacedPhasesAndEndKept) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  ui::TScanReportQueue queue;
  queue.Attach(window, kWake);
  queue.ShowOperation("Сканирование папок");
  queue.ShowProgress("1 из 3 ");
  queue.ShowProgress("2 из 3 ");
  queue.ShowProgress("3 из 3 ");
  queue.ShowOperation("Сравнение файлов");
  queue.ShowProgress("0 из 1 ");
  queue.SetScanIdle();
  queue.ShowOperation("Сканирование прервано");
  EXPECT_EQ(TakeWakeUps(window), 1);
  std::vector<Report> expected = {{Kind::Operation, "Сканирование папок"},
                                  {Kind::Progress, "3 из 3 "},
                                  {Kind::Operation, "Сравнение файлов"},
                                  {Kind::Progress, "0 из 1 "},
                                  {Kind::Idle, ""},
                                  {Kind::Operation, "Сканирование прервано"}};
  EXPECT_EQ(queue.Take(), expected);
  EXPECT_TRUE(queue.Take().empty());

  // Empty again: the next report wakes the window again, and a progress
  // text is not folded into one already taken.
  queue.ShowProgress("4 ");
  queue.ShowProgress("5 ");
  EXPECT_EQ(TakeWakeUps(window), 1);
  EXPECT_EQ(queue.Take(), (std::vector<Report>{{Kind::Progress, "5 "}}));

  queue.ShowOperation("x");
  queue.Discard();
  EXPECT_TRUE(queue.Take().empty());
  queue.Attach(nullptr, 0);  // detached: reports are kept but wake nobody
  TakeWakeUps(window);
  queue.ShowOperation("y");
  EXPECT_EQ(TakeWakeUps(window), 0);
  DestroyWindow(window);
}

TEST(ScanReportQueue, AShareRightAfterAShareReplacesIt) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  ui::TScanReportQueue queue;
  queue.Attach(window, kWake);
  queue.ShowOperation("Сравнение файлов");
  queue.ShowShare(1, 10);
  queue.ShowShare(2, 10);
  queue.ShowProgress("5 из 9 ");
  queue.ShowShare(3, 10);
  queue.ShowOperation("Обработка результата");
  EXPECT_EQ(TakeWakeUps(window), 1);
  const std::vector<Report> expected = {{Kind::Operation, "Сравнение файлов"},
                                        {Kind::Share, "", 2, 10},
                                        {Kind::Progress, "5 из 9 "},
                                        {Kind::Share, "", 3, 10},
                                        {Kind::Operation, "Обработка результата"}};
  EXPECT_EQ(queue.Take(), expected);
  queue.ShowShare(4, 10);  // alone in an empty queue: it wakes the window
  EXPECT_EQ(TakeWakeUps(window), 1);
  EXPECT_EQ(queue.Take(), (std::vector<Report>{{Kind::Share, "", 4, 10}}));
  DestroyWindow(window);
}

// The taskbar button shows the share while the files are compared, never
// past the whole; the next phase and the scan's end take it away; the
// labels keep their texts.
TEST_F(MainWindowTaskbar, TheTaskbarShowsTheShareOnlyWhileFilesAreCompared) {
  const auto& taskbar = form->Taskbar();
  form->ShowOperation("Сравнение файлов");
  form->ShowProgress("7 из 9 ");
  form->ShowShare(50, 200);
  EXPECT_EQ(taskbar.Done(), 50u);
  EXPECT_EQ(taskbar.Total(), 200u);
  EXPECT_EQ(form->OperationName.Text(), "Сравнение файлов");
  EXPECT_EQ(form->ProgressStaus.Text(), "7 из 9 ");
  form->ShowShare(300, 200);
  EXPECT_EQ(taskbar.Done(), 200u);
  form->ShowOperation("Обработка результата");
  EXPECT_EQ(taskbar.Total(), 0u);
  form->ShowOperation("Сравнение файлов");
  form->ShowShare(1, 2);
  EXPECT_EQ(taskbar.Total(), 2u);
  form->SetScanIdle();
  EXPECT_EQ(taskbar.Total(), 0u);
}

TEST(ScanReportQueue, AWorkerFloodingProgressNeitherWaitsNorLosesPhases) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  ui::TScanReportQueue queue;
  queue.Attach(window, kWake);
  constexpr int kPhases = 50, kProgress = 2000;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int phase = 0; phase < kPhases; ++phase) {
      queue.ShowOperation(std::to_string(phase));
      for (int i = 0; i < kProgress; ++i) queue.ShowProgress(std::to_string(i));
    }
    queue.SetScanIdle();
    done = true;
  });
  // The user-interface side drains on each wake-up, as the window does.
  std::vector<Report> seen;
  int wakeUps = 0;
  while (true) {
    MSG msg;
    if (PeekMessageW(&msg, window, kWake, kWake, PM_REMOVE)) {
      ++wakeUps;
      for (Report& r : queue.Take()) seen.push_back(std::move(r));
    } else if (done) {
      for (Report& r : queue.Take()) seen.push_back(std::move(r));
      if (TakeWakeUps(window) == 0) break;
    } else {
      Sleep(0);
    }
  }
  worker.join();
  EXPECT_LE(wakeUps, static_cast<int>(seen.size()));  // never more posts than reports applied
  std::vector<std::string> phases;
  std::string lastProgress;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].Kind == Kind::Operation) {
      if (!phases.empty()) {
        EXPECT_EQ(lastProgress, std::to_string(kProgress - 1));
      }
      phases.push_back(seen[i].Text);
      lastProgress.clear();
    } else if (seen[i].Kind == Kind::Progress) {
      ASSERT_FALSE(phases.empty());
      lastProgress = seen[i].Text;
    } else {
      EXPECT_EQ(i, seen.size() - 1);  // the end comes last
    }
  }
  ASSERT_EQ(phases.size(), static_cast<std::size_t>(kPhases));
  for (int phase = 0; phase < kPhases; ++phase) EXPECT_EQ(phases[phase], std::to_string(phase));
  EXPECT_EQ(lastProgress, std::to_string(kProgress - 1));
  EXPECT_EQ(seen.back().Kind, Kind::Idle);
  DestroyWindow(window);
}

class MainWindowScan : public MainWindowTest {
 protected:
  // A tree big enough that a Stop given right after Start finds the worker
  // still walking or comparing.
  static void SetUpTestSuite() {
    big = new TTempTree;
    std::string content(2048, 'x');
    for (int folder = 0; folder < 40; ++folder)
      for (int file = 0; file < 50; ++file)
        big->File("d" + std::to_string(folder) + "\\f" + std::to_string(file) + ".dat", content);
  }
  static void TearDownTestSuite() {
    delete big;
    big = nullptr;
  }

  // Lists folder as the picker would give it.
  void List(const std::string& folder) {
    uitest::TModalAnswer answer(L"TAddFolderDialog", L"", [&](HWND dialog) {
      ui::TAddFolderDialog& picker = *form->AddFolderDialog();
      EXPECT_TRUE(picker.SelectFolder(uitest::ParsePath(ui::FromAnsi(folder)).get()));
      uitest::Click(dialog, picker.OkButton.Id());
    });
    form->AddButton.Click();
    ASSERT_TRUE(answer.Wait());
  }

  void SetCriteria(bool name, bool size, bool content, bool subfolders) {
    form->CheckBox1.SetChecked(name);
    form->CheckBox2.SetChecked(size);
    form->CheckBox3.SetChecked(content);
    form->ScanSubfoldersCheckBox.SetChecked(subfolders);
  }

  // Runs the messages until the scan is idle and the phase label reads text.
  bool WaitForEnd(const std::string& text) {
    return uitest::PumpUntil(
        [&] { return !form->Scanning() && form->OperationName.Text() == text; }, 60000);
  }

  void ExpectIdleLabels(const std::string& text) {
    EXPECT_EQ(form->OperationName.Text(), text);
    EXPECT_EQ(form->ProgressStaus.Text(), "");
    EXPECT_EQ(form->ProgressStaus.Left(), form->OperationName.Width() + 15);
    EXPECT_EQ(form->ProgressStaus.Top(), 232);
    EXPECT_EQ(uitest::ShownText(form->StartButton.Text()), "Начать сканирование");
    EXPECT_EQ(form->StartButton.Tag, 0);
  }

  static TTempTree* big;
};

TTempTree* MainWindowScan::big = nullptr;

TEST_F(MainWindowScan, WholeScansEndWithTheirTexts) {
  TTempTree tree;
  tree.File("a.txt", "hello");
  tree.File("sub\\A.TXT", "hello");
  tree.File("b.txt", "world");
  tree.File("c.txt", "x");
  TTempTree lonely;
  lonely.File("only.txt", "1");

  struct TCase {
    const char* What;
    const TTempTree* Tree;
    bool Name, Size, Content, Subfolders;
    std::string End;
    std::size_t Files;
  };
  const TCase cases[] = {
      {"name and size", &tree, true, true, false, true, "Найдено 2 дублирующихся файлов", 2},
      {"size alone", &tree, false, true, false, true, "Найдено 3 дублирующихся файлов", 3},
      {"content alone", &tree, false, false, true, true, "Найдено 2 дублирующихся файлов", 2},
      {"without subfolders", &tree, true, true, false, false, "Найдено 0 дублирующихся файлов", 0},
      {"one file", &lonely, true, true, false, true, "Дублирующихся файлов не найдено", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    while (form->FoldersListBox.Count() > 0) form->FoldersListBox.Delete(0);
    List(c.Tree->RootName());
    ASSERT_EQ(form->Folders(), std::vector<std::string>{c.Tree->Root()});
    SetCriteria(c.Name, c.Size, c.Content, c.Subfolders);
    form->StartButton.Click();
    EXPECT_TRUE(form->Scanning());
    EXPECT_EQ(uitest::ShownText(form->StartButton.Text()), "Остановить сканирование");
    ASSERT_TRUE(WaitForEnd(c.End));
    ExpectIdleLabels(c.End);
    EXPECT_EQ(FileTable.size(), c.Files);
    EXPECT_EQ(MatchCriteria.SameName != 0, c.Name);
    EXPECT_EQ(MatchCriteria.SameSize != 0, c.Size);
    EXPECT_EQ(MatchCriteria.SameContent != 0, c.Content);
    EXPECT_EQ(ScanSubfolders, c.Subfolders);
  }
}

// The window's filters reach the scan, and the result window says which
// it was made with.
TEST_F(MainWindowScan, AScanTakesTheWindowsFiltersAndTheResultSaysSo) {
  TTempTree tree;
  tree.File("a.txt", "hello");
  tree.File("sub\\a.txt", "hello");
  tree.File("cache\\a.txt", "hello");  // in a folder left out
  tree.File("b.txt", "hi");              // below the minimum
  tree.File("sub\\b.txt", "hi");
  TScanFilters filters;
  filters.MinSize = 5;
  filters.LeftOutFolders = {Real(tree.FolderPath("cache"))};
  ASSERT_TRUE(form->SetFilters(filters));
  List(tree.RootName());
  SetCriteria(true, true, false, true);
  form->StartButton.Click();
  // Whatever it found: a wrong count fails at once.
  ASSERT_TRUE(uitest::PumpUntil(
      [&] { return !form->Scanning() && form->OperationName.Text().find("айден") != std::string::npos; }, 60000));
  EXPECT_EQ(form->OperationName.Text(), "Найдено 2 дублирующихся файлов");
  std::vector<std::string> names;
  for (const TFileEntry& entry : FileTable) names.push_back(FileEntryPath(entry));
  EXPECT_EQ(names, (std::vector<std::string>{tree.Path("a.txt"), tree.Path("sub/a.txt")}));
  EXPECT_EQ(ResultFilters, filters);
  ui::ResultForm->ShowResult();
  EXPECT_EQ(uitest::WindowText(ui::ResultForm->Handle()),
            ui::Widen("Результат (фильтры: от 5 байт, без 1 папки)"));
  ResultFilters = {};
  ui::ResultForm->ShowResult();
  EXPECT_EQ(uitest::WindowText(ui::ResultForm->Handle()), ui::Widen("Результат"));
}

// The window's content scans keep what they proved in the user's cache:
// a scan of the tree again reads no file.
TEST_F(MainWindowScan, AContentRescanReadsNothing) {
  TTempTree tree;
  tree.Files({{"a.txt", "hello"}, {"sub\\b.txt", "hello"}, {"c.txt", "hallo"}});
  Sleep(200);  // files changed right before a scan are not kept
  while (form->FoldersListBox.Count() > 0) form->FoldersListBox.Delete(0);
  List(tree.RootName());
  SetCriteria(false, false, true, true);
  for (const bool rescan : {false, true}) {
    SCOPED_TRACE(rescan ? "rescan" : "first scan");
    form->StartButton.Click();
    ASSERT_TRUE(WaitForEnd("Найдено 2 дублирующихся файлов"));
    EXPECT_EQ(ContentCacheInUse().Utf8, DefaultContentCacheFile().Utf8);
    EXPECT_FALSE(ContentCacheInUse().Utf8.empty());
    EXPECT_EQ(LastReadStats.Opens, rescan ? 0u : 3u);
    EXPECT_EQ(LastCacheStats.Hits, rescan ? 3u : 0u);
  }
}

TEST_F(MainWindowScan, StopDuringAScan) {
  List(big->RootName());
  SetCriteria(false, false, true, true);
  form->StartButton.Click();
  ASSERT_TRUE(form->Scanning());
  form->StartButton.Click();  // the same button is Stop now
  EXPECT_TRUE(StopRequested);
  ASSERT_TRUE(WaitForEnd("Сканирование прервано"));
  ExpectIdleLabels("Сканирование прервано");
  EXPECT_TRUE(FileTable.empty());
  EXPECT_TRUE(FolderTable.empty());

  // A new start clears the stop and scans again.
  SetCriteria(true, true, false, false);
  big->File("one.txt", "1");
  big->File("two.txt", "2");
  form->StartButton.Click();
  EXPECT_FALSE(StopRequested);
  ASSERT_TRUE(WaitForEnd("Найдено 0 дублирующихся файлов"));
}

// A scan that fails on the way ends as a stop does (the labels read as after
// a stop, the tables are emptied), and once its reports are shown the main
// window says in a box that it failed and why: no stop of the user's.
TEST_F(MainWindowScan, AFailedScanSaysSoInABox) {
  TTempTree tree;
  tree.Files({{"a.txt", "same"}, {"b.txt", "same"}});
  const TScopedSeam seam(BeforeMatchingSeam, +[] { throw std::runtime_error("disk on fire"); });
  while (form->FoldersListBox.Count() > 0) form->FoldersListBox.Delete(0);
  List(tree.RootName());
  SetCriteria(false, false, true, true);
  uitest::TMessageBoxAnswer box(L"Сверкол", IDOK, 10000);
  form->StartButton.Click();
  ASSERT_TRUE(WaitForEnd("Сканирование прервано"));
  const uitest::TMessageBoxSeen& seen = box.Wait();
  ASSERT_TRUE(seen.Shown);
  EXPECT_EQ(seen.Owner, form->Handle());
  EXPECT_EQ(seen.Text, ui::Widen(std::string(scantext::kFailedPrefix) + "disk on fire"));
  ExpectIdleLabels("Сканирование прервано");
  EXPECT_TRUE(FileTable.empty() && FolderTable.empty());
}

// Holds back the main window's wake-up for the scan's reports while it
// lives (the dialogs of the checks run messages, and a quick worker's end
// would otherwise be applied before the checks are done), and lets it
// through when it goes.
class THoldReports {
 public:
  explicit THoldReports(HWND window) {
    held_ = window;
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, &Filter, nullptr, GetCurrentThreadId());
  }
  ~THoldReports() {
    UnhookWindowsHookEx(hook_);
    if (swallowed_) PostMessageW(held_, ui::TMainForm::kReportsWaiting, 0, 0);
    held_ = nullptr;
    swallowed_ = false;
  }

 private:
  static LRESULT CALLBACK Filter(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code >= 0 && wParam == PM_REMOVE && msg->hwnd == held_ &&
        msg->message == ui::TMainForm::kReportsWaiting) {
      msg->message = WM_NULL;
      swallowed_ = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static inline HWND held_ = nullptr;
  static inline bool swallowed_ = false;
  HHOOK hook_;
};

TEST_F(MainWindowScan, RefusedWhileScanning) {
  List(big->RootName());
  ui::TAddFolderDialog* picker = form->AddFolderDialog();
  SetCriteria(false, false, true, true);
  auto hold = std::make_unique<THoldReports>(form->Handle());
  form->StartButton.Click();
  ASSERT_TRUE(form->Scanning());
  // The scan's reports wait from here on, so its end can't be applied
  // before the checks are done.
  EXPECT_EQ(uitest::ShownText(form->StartButton.Text()), "Остановить сканирование");
  EXPECT_EQ(uitest::MnemonicOf(form->StartButton.TextW()), L'н');  // Start's letter
  EXPECT_EQ(form->StartButton.Tag, 1);

  {  // Add: no picker
    uitest::TModalAnswer answer(L"TAddFolderDialog", L"", [&](HWND dialog) {
      uitest::Click(dialog, form->AddFolderDialog()->CancelButton.Id());
    });
    form->AddButton.Click();
    answer.Cancel();
    EXPECT_FALSE(answer.Wait());
    EXPECT_EQ(form->AddFolderDialog(), picker);
  }
  {  // Remove: the list stays
    form->FoldersListBox.SetItemIndex(0);
    form->RemoveButton.Click();
    EXPECT_EQ(form->Folders(), std::vector<std::string>{big->Root()});
  }
  {  // Result: no result window, the main window stays
    uitest::TModalAnswer answer(L"TResultForm", L"",
                                [](HWND result) { PostMessageW(result, WM_CLOSE, 0, 0); });
    form->ResultButton.Click();
    answer.Cancel();
    EXPECT_FALSE(answer.Wait());
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
  }
  // Help and About work.
  form->HelpButton.Click();
  EXPECT_TRUE(help->Visible());
  help->Hide();
  {
    uitest::TMessageBoxAnswer about(L"О программе", IDOK);
    form->AboutButton.Click();
    EXPECT_TRUE(about.Wait().Shown);
  }
  // A check box changed now does not change this scan's criteria; the next
  // start reads it.
  form->CheckBox1.Click();
  EXPECT_TRUE(form->CheckBox1.Checked());
  EXPECT_EQ(MatchCriteria.SameName, 0);

  form->StartButton.Click();  // Stop (the worker may have ended already)
  hold.reset();
  ASSERT_TRUE(uitest::PumpUntil([&] { return !form->Scanning(); }));
  form->StartButton.Click();
  EXPECT_EQ(MatchCriteria.SameName, 1);
  form->StartButton.Click();
  ASSERT_TRUE(WaitForEnd("Сканирование прервано"));
}

TEST_F(MainWindowScan, ClosingDuringAScan) {
  // A main window of its own that ends the event loop when it closes.
  form.reset();
  ui::TMainForm main;
  ASSERT_TRUE(main.Create(GetModuleHandleW(nullptr), /*quitOnClose=*/true));
  form.reset(&main);
  List(big->RootName());
  SetCriteria(false, false, true, true);
  form->StartButton.Click();
  ASSERT_TRUE(form->Scanning());
  HWND hwnd = main.Handle();
  main.Close();  // waits for the worker
  form.release();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(StopRequested);
  EXPECT_TRUE(FileTable.empty());  // the worker ended as stopped
  EXPECT_TRUE(FolderTable.empty());
  // The event loop ends, and what the worker still posted reaches nobody.
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  uitest::Pump(100);
}

}  // namespace
