// The commands on the selected rows: opening files and folders, removing
// entries from the list, and deleting files into the Recycle Bin with the
// shell's confirmation answered from the test.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ui/test_result_fixture.h"
#include "ui/ResultActions.h"

using namespace resulttest;

namespace {

std::vector<std::string> opened;
void RecordOpen(HWND owner, const std::string& path) {
  EXPECT_EQ(owner, ResultForm->Handle());
  opened.push_back(path);
}

class ResultActions : public ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    opened.clear();
    ShellOpenFunction = RecordOpen;
  }
  void TearDown() override { ShellOpenFunction = ShellOpen; }

  // Entries for files a0 … a<n-1> in the temporary folder, made on disk too.
  void MakeFiles(int n) {
    FolderTable = {FolderEntry(0, ""), FolderEntry(0, folder_.RootName())};
    for (int i = 0; i < n; ++i) {
      const std::string name = "a" + std::to_string(i);
      folder_.File(name, "x");
      FileTable.push_back(FileEntry(1, 1, DosTime(2005, 1, 1), 0, name));
    }
    Form().ShowResult();
  }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  TTempTree folder_;
};

TEST_F(ResultActions, RemovingFromTheListTakesTheSelectedRunOnly) {
  MakeFiles(7);
  Form().DoublesList.SelectRun(2, 4);  // grid rows 3 to 5
  Form().SpeedButton5.Click();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a1", "a5", "a6"}));
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(Cell(2, 1), L"a5");
  EXPECT_EQ(SelectedRows(), (std::vector<int>{2}));  // the row that moved up
  EXPECT_TRUE(Exists(folder_.Path("a3")));           // the files stay

  Form().DoublesList.SelectRun(2, 3);  // the last rows: the selection stays inside
  Form().MenuClick(TResultForm::kDeleteFromList);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a1"}));
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));

  Form().DoublesList.SelectRun(0, 1);
  Form().DeleteFromListClick();
  EXPECT_TRUE(FileTable.empty());
  EXPECT_EQ(Rows(), 1);  // the blank row
  EXPECT_EQ(Cell(0, 1), L"");
}

TEST_F(ResultActions, OpensEachSelectedFileAndFolderOncePerRow) {
  MakeFiles(4);
  Form().DoublesList.SelectRun(1, 3);
  Form().SpeedButton3.Click();
  const std::string base = folder_.Root();
  EXPECT_EQ(opened, (std::vector<std::string>{base + "a1", base + "a2", base + "a3"}));
  opened.clear();
  Form().MenuClick(TResultForm::kOpenFolder);  // three rows of one folder open it three times
  EXPECT_EQ(opened, (std::vector<std::string>{base, base, base}));
  opened.clear();
  Form().DoublesList.SelectRun(0, 0);  // a double click opens the file
  RECT row{};
  ListView_GetItemRect(List(), 0, &row, LVIR_BOUNDS);
  const LPARAM at = MAKELPARAM(row.left + 20, (row.top + row.bottom) / 2);
  PostMessageW(List(), WM_LBUTTONUP, 0, at);
  SendMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  Pump();
  EXPECT_EQ(opened, (std::vector<std::string>{base + "a0"}));

  opened.clear();
  FileTable.clear();
  Form().ShowResult();
  Form().OpenClick();
  Form().OpenFolderClick();
  EXPECT_TRUE(opened.empty());
}

TEST_F(ResultActions, DeletingAsksTheShellAndDropsOnlyTheFilesThatAreGone) {
  MakeFiles(5);
  std::filesystem::remove(folder_.Path("a4"));  // missing before the command
  Form().DoublesList.SelectRun(1, 2);
  {
    DialogAnswer no(DialogAnswer::Press(IDNO));
    Form().SpeedButton6.Click();
    ASSERT_TRUE(no.Answered());
    // The shell's own question, owned by the result window.
    EXPECT_EQ(no.Seen()[0].Owner, Form().Handle());
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
  EXPECT_TRUE(Exists(folder_.Path("a1")));
  EXPECT_TRUE(Exists(folder_.Path("a2")));

  Form().DoublesList.SelectRun(1, 2);
  {
    DialogAnswer yes(DialogAnswer::Press(IDYES));
    Form().MenuClick(TResultForm::kDeleteToRecyle);
    ASSERT_TRUE(yes.Answered());
  }
  EXPECT_FALSE(Exists(folder_.Path("a1")));
  EXPECT_FALSE(Exists(folder_.Path("a2")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a3", "a4"}));
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));

  // A run whose files are all missing needs no shell at all: the entries go.
  Form().DoublesList.SelectRun(2, 2);
  Form().DeleteToRecyleClick();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a3"}));
}

TEST_F(ResultActions, NoPatternAndNoFolderIsEverHandedToTheShell) {
  MakeFiles(0);
  folder_.File("x1.txt", "1");
  folder_.File("x2.txt", "2");
  folder_.File("sub\\inner.txt", "3");
  const std::string cut(128, 'n');
  folder_.File(cut + "-longer", "4");
  FileTable = {
      // A name the code page could not hold, now a pattern.
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, "x?.txt"),
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, "*"),
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, "sub"),     // a folder
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, cut),       // a cut name: no such file
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, "x2.txt"),  // a real file beside them
  };
  Form().ShowResult();
  const std::wstring list = RecycleList(0, 5);
  EXPECT_EQ(list, ui::FromAnsi(folder_.Path("x2.txt")) + L'\0' + L'\0');

  // Deleting all five: the shell is asked about x2.txt alone.
  Form().DoublesList.SelectRun(0, 4);
  {
    DialogAnswer yes(DialogAnswer::Press(IDYES));
    Form().DeleteToRecyleClick();
    ASSERT_TRUE(yes.Answered());
  }
  EXPECT_FALSE(Exists(folder_.Path("x2.txt")));
  for (const std::string& kept : {std::string("x1.txt"), std::string("sub\\inner.txt"), cut + "-longer"})
    EXPECT_TRUE(Exists(folder_.Path(kept))) << kept;
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path("sub")));
  EXPECT_TRUE(FileTable.empty());  // none of the five names a file now
}

}  // namespace
