// Timings of the result window with a million entries: showing the window,
// each sort command, removing a run of 100,000 rows, selecting every other
// row as a rule does, and selecting and removing every row. Printed, not
// checked (the figures go to bench/README.md); the test checks only that
// each command did its work. It takes half a minute under Wine, so it runs
// only when SVERKOL_BENCH is set:
//   SVERKOL_BENCH=1 xvfb-run -a ctest --preset windows -R bench -V
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/ui/test_result_fixture.h"

using namespace resulttest;

namespace {

constexpr int kEntries = 1'000'000;
constexpr int kRun = 100'000;

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, double seconds) {
  std::printf("result window, %d entries: %-40s %.3f s\n", kEntries, what, seconds);
  std::fflush(stdout);
}

class ResultBench : public ResultWindowTest {
 protected:
  void Fill() {
    std::mt19937 random(2005);
    FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:\\Data")};
    for (int i = 0; i < 1000; ++i)
      FolderTable.push_back(FolderEntry(1 + i / 100, "folder" + std::to_string(random() % 100000)));
    FileTable.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      const auto group = static_cast<std::uint32_t>(i / 3 + 1);
      FileTable.push_back(
          FileEntry(2 + static_cast<int>(random() % 1000), group,
                    DosTime(1990 + static_cast<int>(random() % 30), 1 + random() % 12,
                            1 + random() % 28, random() % 24, random() % 60),
                    static_cast<std::int32_t>(random() % 100000),
                    "file" + std::to_string(random() % 1000000) + ".dat"));
    }
    std::shuffle(FileTable.begin(), FileTable.end(), random);
  }
  // The command and the painting of the rows it changed.
  static void Paint() { UpdateWindow(List()); }
};

TEST_F(ResultBench, AMillionEntries) {
  if (!std::getenv("SVERKOL_BENCH")) GTEST_SKIP() << "set SVERKOL_BENCH to run the benchmark";
  Fill();
  Report("showing the window (FormShow, painted)", Seconds([] {
           Form().FormShow();
           Paint();
         }));
  EXPECT_EQ(Rows(), kEntries);

  const struct {
    const char* What;
    ui::TButton ui::TResultForm::*Button;
  } sorts[] = {{"sort by name", &ui::TResultForm::Button2},
               {"sort by group", &ui::TResultForm::Button1},
               {"sort by size", &ui::TResultForm::Button3},
               {"sort by time", &ui::TResultForm::Button4},
               {"sort by folder", &ui::TResultForm::Button5},
               {"sort by group again", &ui::TResultForm::Button1}};
  for (const auto& sort : sorts)
    Report(sort.What, Seconds([&] {
             (Form().*sort.Button).Click();
             Paint();
           }));
  EXPECT_EQ(FileTable.front().Group, 1u);

  Report("selecting a run of 100,000 rows (list control)", Seconds([] {
           Form().DoublesList.SelectRun(400'000, 400'000 + kRun - 1);
           Paint();
         }));
  std::uint32_t first = 0, last = 0;
  Report("reading the selection (SelectionRange)", Seconds([&] { Form().SelectionRange(first, last); }));
  EXPECT_EQ(first, 400'000u);
  EXPECT_EQ(last, 400'000u + kRun - 1);
  Report("removing the 100,000 rows from the list", Seconds([] {
           Form().SpeedButton5.Click();
           Paint();
         }));
  EXPECT_EQ(FileTable.size(), static_cast<std::size_t>(kEntries - kRun));

  Form().DoublesList.SelectRun(800'000, 800'000 + kRun - 1);
  {
    // The run holds whole groups: the program asks first (timed with the
    // answer); none of the files exists, so the shell is not called.
    DialogAnswer yes(DialogAnswer::Press(IDYES));
    Report("removing 100,000 rows whose files are missing", Seconds([] {
             Form().SpeedButton6.Click();
             Paint();
           }));
    EXPECT_TRUE(yes.Answered());
  }
  EXPECT_EQ(FileTable.size(), static_cast<std::size_t>(kEntries - 2 * kRun));

  // A rule's selection is a set of rows apart: every other row of the table.
  std::vector<int> apart;
  for (int i = 0; i < static_cast<int>(FileTable.size()); i += 2) apart.push_back(i);
  Report("selecting every other row (a rule's selection)", Seconds([&] {
           Form().DoublesList.SelectRows(apart);
           Paint();
         }));
  Report("reading them and the summary", Seconds([&] {
           EXPECT_EQ(Form().SelectedRows().size(), apart.size());
           Form().ShowSummary();
         }));
  Report("a click on one row after them", Seconds([&] {
           ClickRow(3);
           Paint();
         }));
  EXPECT_EQ(Form().SelectedRows(), (TRowSet{3}));
  Form().DoublesList.SelectRows(apart);
  Report("Ctrl+A and the summary", Seconds([&] {
           Form().MenuClick(ui::TResultForm::kSelectAll);
           Paint();
         }));
  Report("removing every row from the list", Seconds([&] {
           Form().SpeedButton5.Click();
           Paint();
         }));
  EXPECT_TRUE(FileTable.empty());
  FolderTable.clear();
  Form().ShowResult();
}

}  // namespace
