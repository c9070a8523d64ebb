// The commands on the selected rows: opening files and folders, removing
// entries from the list, and deleting files into the Recycle Bin with the
// shell's confirmation answered from the test.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/Links.h"
#include "platform/Platform.h"
#include "engine/Selection.h"
#include "engine/ShellChecks.h"
#include "engine/TableEdit.h"
#include "engine/Verdicts.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/ScopedSeam.h"
#include "tests/ui/test_result_fixture.h"
#include "ui/Maker.h"
#include "ui/ResultActions.h"

using namespace resulttest;

namespace {

// Each path handed to the shell as it was, and in the code page where it
// spells the path (the tests' own paths are spelt in it).
std::vector<std::wstring> openedWide;
std::vector<std::string> opened;
void RecordOpen(HWND owner, const std::wstring& path) {
  EXPECT_EQ(owner, ui::ResultForm->Handle());
  openedWide.push_back(path);
  std::string ansi;
  if (platform::ToAnsiExact(path, ansi)) opened.push_back(ansi);
}

class ResultActions : public ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    opened.clear();
  }
  const TScopedSeam<decltype(ui::ShellOpenFunction)> open_{ui::ShellOpenFunction, RecordOpen};

  // Entries for files a0 … a<n-1> in the temporary folder, made on disk
  // too, each as a loaded row that tells the truth of its file.
  void MakeFiles(int n) {
    FolderTable = {FolderEntry(0, ""), FolderEntry(0, folder_.RootName())};
    for (int i = 0; i < n; ++i) FileTable.push_back(LoadedRow(1, 1, folder_.File("a" + std::to_string(i), "x")));
    Form().ShowResult();
  }
  // What the delete would hand the shell for rows, each path closed by a NUL.
  static std::wstring Handed(const TRowSet& rows) {
    TJudgeTerms terms;
    terms.Reachable = ui::ShellReaches;
    std::wstring list;
    for (const std::wstring& path : ui::RecyclePaths(JudgeRows(rows, terms))) list += path + L'\0';
    return list;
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
  Form().MenuClick(ui::TResultForm::kDeleteFromList);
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
  Form().MenuClick(ui::TResultForm::kOpenFolder);  // three rows of one folder open it three times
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

// The program's own question, "Нет" first: "Нет" leaves every file and
// row; "Да" moves the files into the Recycle Bin with no question of the
// shell's, and drops the rows whose files are gone.
TEST_F(ResultActions, DeletingAsksFirstAndDropsOnlyTheFilesThatAreGone) {
  MakeFiles(5);
  std::filesystem::remove(folder_.Path("a4"));  // missing before the command
  Form().DoublesList.SelectRun(1, 2);
  {
    int defaultButton = 0;
    DialogAnswer no(DialogAnswer::Answer([&](HWND box) {
      if ((GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defaultButton = IDNO;
      DialogAnswer::Press(IDNO)(box);
    }));
    Form().SpeedButton6.Click();
    ASSERT_TRUE(no.Answered());
    // The program's question, owned by the result window: how many files,
    // where to.
    EXPECT_EQ(no.Seen()[0].Owner, Form().Handle());
    EXPECT_EQ(no.Seen()[0].Caption, ui::Widen(ui::kProgramTitle));
    EXPECT_NE(no.Seen()[0].AllTexts().find(L"Удалить в корзину 2 файла (2 байта)?"), std::wstring::npos)
        << ui::Narrow(no.Seen()[0].AllTexts());
    EXPECT_EQ(defaultButton, IDNO);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
  EXPECT_TRUE(Exists(folder_.Path("a1")));
  EXPECT_TRUE(Exists(folder_.Path("a2")));

  Form().DoublesList.SelectRun(1, 2);
  {
    DialogAnswer yes(DialogAnswer::Press(IDYES));
    Form().MenuClick(ui::TResultForm::kDeleteToRecyle);
    ASSERT_TRUE(yes.Answered());
  }
  EXPECT_FALSE(Exists(folder_.Path("a1")));
  EXPECT_FALSE(Exists(folder_.Path("a2")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a3", "a4"}));
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));

  // A run whose files are all missing needs no shell at all: the entries go.
  Form().DoublesList.SelectRun(2, 2);
  {
    DialogAnswer yes(DialogAnswer::Press(IDYES));
    Form().DeleteToRecyleClick();
    ASSERT_TRUE(yes.Answered());
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a3"}));
}

TEST_F(ResultActions, NoPatternAndNoFolderIsEverHandedToTheShell) {
  MakeFiles(0);
  folder_.File("x1.txt", "1");
  folder_.File("sub\\inner.txt", "3");
  const std::string cut(128, 'n');
  folder_.File(cut + "-longer", "4");
  FileTable = {
      // A name the code page could not hold, now a pattern.
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, "x?.txt"),
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, "*"),
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, "sub"),     // a folder
      FileEntry(1, 1, DosTime(2005, 1, 1), 0, cut),       // a cut name: no such file
      LoadedRow(1, 1, folder_.File("x2.txt", "2")),       // a real file beside them
  };
  Form().ShowResult();
  EXPECT_EQ(Handed(RowRun(0, 5)), ui::FromAnsi(folder_.Path("x2.txt")) + L'\0');

  // Deleting all five (the whole group: the program asks again once the
  // checks found it would lose its last copy): x2.txt alone goes.
  Form().DoublesList.SelectRun(0, 4);
  {
    DialogAnswer yes({DialogAnswer::Press(IDYES), DialogAnswer::Press(IDYES), DialogAnswer::Press(IDOK)});
    Form().DeleteToRecyleClick();
    ASSERT_TRUE(yes.Answered());
    EXPECT_NE(yes.Seen()[1].AllTexts().find(L"не останется ни одной копии"), std::wstring::npos);
    // The rows named with patterns are left, and named.
    const std::wstring after = yes.Seen()[2].AllTexts();
    EXPECT_NE(after.find(L"Не удалено файлов: 2. Они остались в списке и выделены."), std::wstring::npos)
        << ui::Narrow(after);
    EXPECT_NE(after.find(ui::FromAnsi(folder_.Path("x?.txt")) + L": " + ui::Widen(RefusalText(TRefusal::Pattern))),
              std::wstring::npos) << ui::Narrow(after);
  }
  EXPECT_FALSE(Exists(folder_.Path("x2.txt")));
  for (const std::string& kept : {std::string("x1.txt"), std::string("sub\\inner.txt"), cut + "-longer"})
    EXPECT_TRUE(Exists(folder_.Path(kept))) << kept;
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path("sub")));
  // The folder's and the cut name's rows name no file: they go.
  EXPECT_EQ(Names(), (std::vector<std::string>{"x?.txt", "*"}));
  EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
}

// Under Wine the Recycle Bin is the desktop's trash folder; the files there,
// as paths, or none elsewhere.
std::set<std::filesystem::path> TrashedFiles() {
  std::set<std::filesystem::path> files;
  wchar_t value[1024];
  std::wstring data;
  if (GetEnvironmentVariableW(L"XDG_DATA_HOME", value, 1024) > 0)
    data = value;
  else if (GetEnvironmentVariableW(L"HOME", value, 1024) > 0)
    data = std::wstring(value) + L"/.local/share";
  if (data.empty() || data[0] != L'/') return files;
  std::filesystem::path trash = L"Z:" + data + L"/Trash/files";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(trash, ec)) files.insert(entry.path());
  return files;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each case scanned, then the row of one file deleted with the shell's
// question answered Yes: that file, and nothing else, goes into the bin.
TEST_F(ResultActions, DeletingARowTakesExactlyTheFileItWasListedFrom) {
  for (const namedfiles::TVolume& volume : namedfiles::Volumes())
  for (const namedfiles::TCase& c : namedfiles::ExactRowCases()) {
    SCOPED_TRACE(c.What);
    SCOPED_TRACE(volume.What);
    TTempTree folder;
    const std::string root = folder.Root();
    std::string failed;
    if (!namedfiles::MakeCase(c, root, failed)) {
      std::printf("note: the system refuses to make %s; case left out\n", failed.c_str());
      continue;
    }
    {
      const namedfiles::TVolumeScope scope(volume);
      RunScan({root}, {0, 0, 0});  // every file a candidate: one group of all
    }
    Form().ShowResult();
    const platform::FileIdentity chosen = namedfiles::IdentityOf(root, c.Deleted);
    int row = -1;
    for (std::size_t i = 0; i < FileTable.size(); ++i)
      if (EntryFacts.Identity(FileTable[i]) == chosen) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << "no row for " << c.Deleted;
    // Shown by its own name.
    EXPECT_EQ(Cell(row, 1), ui::Widen(c.Deleted.substr(c.Deleted.rfind('/') + 1)));
    const std::size_t rows = FileTable.size();
    const std::string path = RealFilePath(FileTable[static_cast<std::size_t>(row)]).Utf8;
    const auto before = TrashedFiles();

    // Opened by a path that reaches that file.
    Form().DoublesList.SelectRun(row, row);
    openedWide.clear();
    Form().OpenClick();
    ASSERT_EQ(openedWide.size(), 1u);
    EXPECT_LT(openedWide[0].size(), platform::kShellPathLimit);
    platform::FileIdentity shown;
    EXPECT_TRUE(FileIdentityAt(platform::RealPath{platform::ToUtf8(openedWide[0])}, shown));
    EXPECT_EQ(shown, chosen) << platform::ToUtf8(openedWide[0]);

    {
      DialogAnswer yes(DialogAnswer::Press(IDYES));  // the program's question
      Form().DeleteToRecyleClick();
      ASSERT_TRUE(yes.Answered());
    }
    EXPECT_FALSE(namedfiles::Exists(root, c.Deleted));
    for (const namedfiles::TFile& f : c.Files)
      if (f.Name != c.Deleted) {
        EXPECT_TRUE(namedfiles::Exists(root, f.Name)) << f.Name;
      }
    EXPECT_EQ(FileTable.size(), rows - 1);
    for (const TFileEntry& e : FileTable) EXPECT_NE(RealFilePath(e).Utf8, path);

    const auto after = TrashedFiles();
    if (!after.empty() || !before.empty()) {
      std::vector<std::filesystem::path> added;
      for (const auto& p : after)
        if (!before.count(p)) added.push_back(p);
      const auto deleted = std::find_if(c.Files.begin(), c.Files.end(),
                                        [&](const namedfiles::TFile& f) { return f.Name == c.Deleted; });
      ASSERT_EQ(added.size(), 1u);
      EXPECT_EQ(ReadWhole(added[0]), deleted->Bytes);
    }
  }
}

// A row whose file was replaced since the scan, and rows that name one
// path twice, are never handed to the shell; a loaded name of the full 128
// characters, which may have been cut, is neither deleted nor opened. Each
// is named after the command, with why.
TEST_F(ResultActions, PathsThatMayNameAnotherFileStayWithTheShell) {
  TTempTree folder;
  const std::string root = folder.Root();
  folder.File("one.txt", "1111");
  folder.File("two.txt", "1111");
  RunScan({root}, {0, 0, 1});
  ASSERT_EQ(FileTable.size(), 2u);
  // one.txt replaced by another file of the same name, made before the
  // old one goes so that it can't get the old one's number.
  folder.File("new.tmp", "1111");
  ASSERT_TRUE(MoveFileExA(folder.Path("new.tmp").c_str(), folder.Path("one.txt").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  Form().ShowResult();
  EXPECT_EQ(Handed(RowRun(0, 2)), ui::FromAnsi(folder.Path("two.txt")) + L'\0');
  // The whole group: the program asks, the checks find one.txt no copy
  // any more, the program asks about the last copy, then names one.txt.
  Form().DoublesList.SelectRun(0, 1);
  {
    DialogAnswer yes({DialogAnswer::Press(IDYES), DialogAnswer::Press(IDYES), DialogAnswer::Press(IDOK)});
    Form().DeleteToRecyleClick();
    ASSERT_TRUE(yes.Answered());
    for (const TDialogSeen& seen : yes.Seen()) EXPECT_EQ(seen.Caption, ui::Widen(ui::kProgramTitle));
    EXPECT_NE(yes.Seen()[2].AllTexts().find(ui::FromAnsi(folder.Path("one.txt")) + L": " +
                                            ui::Widen(RefusalText(TRefusal::Replaced))),
              std::wstring::npos) << ui::Narrow(yes.Seen()[2].AllTexts());
  }
  EXPECT_TRUE(std::filesystem::exists(folder.Path("one.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("two.txt")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"one.txt"}));  // its file is there: it stays

  // Loaded rows (no identity): one path in two spellings, a possibly cut name.
  const std::string n128(128, 'n');
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, folder.RootName())};
  FileTable = {LoadedRow(1, 1, folder.File("Three.txt", "3")), LoadedRow(1, 1, folder.Path("THREE.TXT")),
               LoadedRow(1, 1, folder.File(n128, "4"))};
  FileTable[1].Time = FileTable[0].Time;
  FileTable[1].Size = FileTable[0].Size;
  Form().ShowResult();
  EXPECT_EQ(Handed(RowRun(0, 3)), L"");
  EXPECT_EQ(PathsNamedTwice(RowRun(0, 3)), (std::vector<bool>{true, true, false}));
  Form().DoublesList.SelectRun(0, 2);
  {
    // The program's own question, answered Yes; then nothing is handed
    // over (the shell is not called), nothing is asked of the last copy,
    // and the three rows are named.
    DialogAnswer answers({DialogAnswer::Press(IDYES), DialogAnswer::Press(IDOK), DialogAnswer::Press(IDNO)}, 3000);
    Form().DeleteToRecyleClick();
    EXPECT_FALSE(answers.Answered());
    ASSERT_EQ(answers.Seen().size(), 2u);
    const std::wstring after = answers.Seen()[1].AllTexts();
    EXPECT_NE(after.find(L"Не удалено файлов: 3."), std::wstring::npos) << ui::Narrow(after);
    EXPECT_NE(after.find(ui::Widen(RefusalText(TRefusal::NamedTwice))), std::wstring::npos) << ui::Narrow(after);
    EXPECT_NE(after.find(ui::Widen(RefusalText(TRefusal::MayBeCut))), std::wstring::npos) << ui::Narrow(after);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Three.txt", "THREE.TXT", n128}));
  EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2}));
  opened.clear();
  {
    DialogAnswer ok(DialogAnswer::Press(IDOK));  // the cut name, named
    Form().OpenClick();
    ASSERT_TRUE(ok.Answered());
    EXPECT_NE(ok.Seen()[0].AllTexts().find(L"Не открыто файлов: 1."), std::wstring::npos);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{folder.Path("Three.txt"), folder.Path("THREE.TXT")}));
}

// Loaded rows whose path Windows would take for another file: a root that
// is no drive letter (a result of the Linux scanner), a final dot, a folder
// "r.", device names. With the shell's question answered Yes, nothing at
// all moves, the shell is not even asked, the rows stay, and neither open
// command hands over a path.
TEST_F(ResultActions, RowsWhosePathsWindowsRewritesAreNeverHandedOver) {
  TTempTree folder;
  for (const char* name : {"victim.txt", "r/victim.txt"}) folder.File(name, "v");
  std::string unixRoot = folder.RootName().substr(2);  // Z:\tmp\… as Linux wrote it: /tmp/…
  std::replace(unixRoot.begin(), unixRoot.end(), '\\', '/');
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, unixRoot), FolderEntry(0, folder.RootName()),
                 FolderEntry(2, "r."), FolderEntry(2, "r ")};
  FileTable = {FileEntry(1, 1, 0, 0, "victim.txt"), FileEntry(2, 1, 0, 0, "victim.txt."),
               FileEntry(2, 1, 0, 0, "victim.txt "), FileEntry(3, 1, 0, 0, "victim.txt"),
               FileEntry(4, 1, 0, 0, "victim.txt"), FileEntry(2, 1, 0, 0, "CON"),
               FileEntry(2, 1, 0, 0, "NUL.txt"), FileEntry(2, 1, 0, 0, "con.txt")};
  const std::size_t rows = FileTable.size();
  Form().ShowResult();
  EXPECT_EQ(Handed(RowRun(0, static_cast<std::uint32_t>(rows))), L"");
  const auto before = TrashedFiles();
  Form().DoublesList.SelectRun(0, static_cast<int>(rows) - 1);
  {
    // Yes to the program's question; then nothing is handed over: the
    // shell is not called, no last copy is asked about, and the program
    // says what it left and why.
    DialogAnswer yes({DialogAnswer::Press(IDYES), DialogAnswer::Press(IDOK), DialogAnswer::Press(IDYES)},
                     2000);
    Form().DeleteToRecyleClick();
    ASSERT_EQ(yes.Seen().size(), 2u) << "nothing is handed over: the shell asks nothing";
    EXPECT_EQ(yes.Seen()[0].Caption, ui::Widen(ui::kProgramTitle));
    EXPECT_EQ(yes.Seen()[1].Caption, ui::Widen(ui::kProgramTitle));
    const std::wstring after = yes.Seen()[1].AllTexts();
    EXPECT_NE(after.find(L"Не удалено файлов: 8."), std::wstring::npos) << ui::Narrow(after);
    // The root that is no drive letter is "not full", not "longer than 260".
    EXPECT_NE(after.find(ui::FromAnsi(unixRoot) + L"\\victim.txt: " + ui::Widen(RefusalText(TRefusal::NotFullPath))),
              std::wstring::npos) << ui::Narrow(after);
    EXPECT_EQ(after.find(L"260"), std::wstring::npos) << ui::Narrow(after);
  }
  for (const char* name : {"victim.txt", "r/victim.txt"})
    EXPECT_TRUE(std::filesystem::exists(folder.Path(name))) << name;
  EXPECT_EQ(TrashedFiles(), before);
  EXPECT_EQ(FileTable.size(), rows);
  opened.clear();
  Form().DoublesList.SelectRun(0, static_cast<int>(rows) - 1);
  {
    // After each command one word of the files and folders left.
    DialogAnswer ok({DialogAnswer::Press(IDOK), DialogAnswer::Press(IDOK)});
    Form().OpenClick();
    Form().OpenFolderClick();
    ASSERT_EQ(ok.Seen().size(), 2u);
    EXPECT_NE(ok.Seen()[0].AllTexts().find(L"Не открыто файлов: 8."), std::wstring::npos) << ui::Narrow(ok.Seen()[0].AllTexts());
    EXPECT_NE(ok.Seen()[1].AllTexts().find(L"Не открыто папок: 3."), std::wstring::npos) << ui::Narrow(ok.Seen()[1].AllTexts());
  }
  // Only the folders that read as they are: the folder of the rows in it.
  for (const std::string& path : opened) EXPECT_EQ(path, folder.Root());
  EXPECT_EQ(opened.size(), 5u);  // of victim.txt., "victim.txt ", CON, NUL.txt and con.txt
}

// What a delete asks, checks and says, in the window, on scanned rows. Two
// copies of a file, and the dialogs of one delete answered in turn.
class ResultDelete : public ResultWindowTest {
 protected:
  void Scan(TMatchCriteria criteria = {0, 0, 1}) {
    ASSERT_FALSE(RunScan({tree_.Root()}, criteria));
    Form().ShowResult();
  }
  int RowOf(const std::string& path) const {
    for (std::size_t i = 0; i < FileTable.size(); ++i)
      if (FileEntryPath(FileTable[i]) == path) return static_cast<int>(i);
    ADD_FAILURE() << "no row for " << path;
    return 0;
  }
  // Selects the rows of these paths, deletes with the program's question
  // answered by first, the next box by second (then OK to what follows),
  // and gives what the dialogs showed.
  std::vector<TDialogSeen> Delete(const std::vector<std::string>& paths,
                                  DialogAnswer::Answer first = DialogAnswer::Press(IDYES),
                                  DialogAnswer::Answer second = DialogAnswer::Press(IDOK)) {
    std::vector<int> rows;
    for (const std::string& p : paths) rows.push_back(RowOf(p));
    Form().DoublesList.SelectRows(rows);
    DialogAnswer answers({std::move(first), std::move(second), DialogAnswer::Press(IDOK)}, 4000);
    Form().DeleteToRecyleClick();
    answers.Answered();
    return answers.Seen();
  }
  static std::wstring Named(const std::string& path, TRefusal reason) {
    return ui::FromAnsi(path) + L": " + ui::Widen(RefusalText(reason)) + L".";
  }
  static std::vector<std::string> SelectedPaths() {
    std::vector<std::string> paths;
    for (const std::uint32_t row : Form().SelectedRows()) paths.push_back(FileEntryPath(FileTable[row]));
    return paths;
  }
  TTempTree tree_;
};

// Found by name and size, not by content: the summary doesn't call the
// bytes spare, the delete's question says the files need not be copies,
// "Нет" first, and "Нет" deletes nothing.
TEST_F(ResultDelete, ARowFoundWithoutContentAsksAboutIt) {
  const std::string a = tree_.File("a/report.txt", "AAAA"), b = tree_.File("b/report.txt", "BBBB");
  Scan({1, 1, 0});
  ASSERT_EQ(FileTable.size(), 2u);
  EXPECT_NE(Form().Summary.TextW().find(L", не сравнено: "), std::wstring::npos);
  EXPECT_EQ(Form().Summary.TextW().find(L"лишних"), std::wstring::npos);
  int defaultButton = 0;
  const auto seen = Delete({b}, [&](HWND box) {
    if ((GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defaultButton = IDNO;
    DialogAnswer::Press(IDNO)(box);
  });
  ASSERT_EQ(seen.size(), 1u);
  std::wstring warning = ui::Widen(ContentNotComparedText(MatchCriteria));
  CharUpperBuffW(warning.data(), 1);
  EXPECT_NE(seen[0].AllTexts().find(L"Удалить в корзину 1 файл (4 байта)?"), std::wstring::npos);
  EXPECT_NE(seen[0].AllTexts().find(warning), std::wstring::npos) << ui::Narrow(seen[0].AllTexts());
  EXPECT_NE(warning.find(L"по имени и размеру"), std::wstring::npos);
  EXPECT_EQ(defaultButton, IDNO);
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(b));
  EXPECT_EQ(FileTable.size(), 2u);
}

// A file replaced while the question is open: the checks come after the
// answer and find it, so it stays, named and selected.
TEST_F(ResultDelete, TheFilesAreCheckedAfterTheQuestion) {
  tree_.File("one.txt", "1111");
  const std::string two = tree_.File("two.txt", "1111");
  Scan();
  const auto seen = Delete({two}, [&](HWND box) {
    tree_.File("new.tmp", "2222");
    MoveFileExA(tree_.Path("new.tmp").c_str(), two.c_str(), MOVEFILE_REPLACE_EXISTING);
    DialogAnswer::Press(IDYES)(box);
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].AllTexts().find(L"Не удалено файлов: 1. Он остался в списке и выделен."), std::wstring::npos)
      << ui::Narrow(seen[1].AllTexts());
  EXPECT_NE(seen[1].AllTexts().find(Named(two, TRefusal::Replaced)), std::wstring::npos) << ui::Narrow(seen[1].AllTexts());
  EXPECT_TRUE(std::filesystem::exists(two));
  EXPECT_EQ(FileTable.size(), 2u);
  EXPECT_EQ(SelectedPaths(), std::vector<std::string>{two});
}

// The same while the last copy's question is open: the files are checked
// again after that answer too.
TEST_F(ResultDelete, TheFilesAreCheckedAgainAfterTheLastCopysQuestion) {
  const std::string one = tree_.File("one.txt", "1111"), two = tree_.File("two.txt", "1111");
  Scan();
  const auto seen = Delete({one, two}, DialogAnswer::Press(IDYES), [&](HWND box) {
    tree_.File("new.tmp", "1111");
    MoveFileExA(tree_.Path("new.tmp").c_str(), two.c_str(), MOVEFILE_REPLACE_EXISTING);
    DialogAnswer::Press(IDYES)(box);
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[1].AllTexts().find(L"не останется ни одной копии"), std::wstring::npos) << ui::Narrow(seen[1].AllTexts());
  EXPECT_NE(seen[2].AllTexts().find(Named(two, TRefusal::Replaced)), std::wstring::npos) << ui::Narrow(seen[2].AllTexts());
  EXPECT_FALSE(std::filesystem::exists(one));
  EXPECT_TRUE(std::filesystem::exists(two));
  EXPECT_EQ(SelectedPaths(), std::vector<std::string>{two});
}

// A row whose file is a link (the test's seam: Wine shows a link to a file
// as a plain file) is never handed to the Recycle Bin; it stays, named.
TEST_F(ResultDelete, ALinkRowIsNeverHandedToTheShell) {
  const std::string a = tree_.File("a.txt", "AAAA"), b = tree_.File("b.txt", "AAAA"), c = tree_.File("c.txt", "AAAA");
  Scan();
  const TScopedSeam<decltype(platform::LinkSeam)> links(platform::LinkSeam,
                                                        [](std::string_view name) { return name == "b.txt"; });
  const auto seen = Delete({b, c});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].AllTexts().find(Named(b, TRefusal::Link)), std::wstring::npos) << ui::Narrow(seen[1].AllTexts());
  EXPECT_TRUE(std::filesystem::exists(b));
  EXPECT_FALSE(std::filesystem::exists(c));
  EXPECT_EQ(SelectedPaths(), std::vector<std::string>{b});
}

// Names that differ only in letter case in one folder (made outside Wine,
// which shows both): Windows would read one for the other, so neither is
// handed over; both stay, named and selected, and their copy elsewhere too.
TEST_F(ResultDelete, CaseOnlyNamesInOneFolderStayNamed) {
  const std::string root = RunFolder("SVERKOL_CASE_NAMES");
  if (root.empty()) GTEST_SKIP() << "no folder of such names made (SVERKOL_CASE_NAMES)";
  ASSERT_FALSE(RunScan({root}, {1, 0, 1}));
  Form().ShowResult();
  ASSERT_EQ(FileTable.size(), 3u) << "both names and their copy";
  const std::string upper = root + "Index.html", lower = root + "index.html";
  const auto seen = Delete({upper, lower});
  ASSERT_EQ(seen.size(), 2u);
  const std::wstring after = seen[1].AllTexts();
  EXPECT_NE(after.find(L"Не удалено файлов: 2. Они остались в списке и выделены."), std::wstring::npos)
      << ui::Narrow(after);
  for (const std::string& path : {upper, lower})
    EXPECT_NE(after.find(Named(path, TRefusal::NamedTwice)), std::wstring::npos) << path << "\n" << ui::Narrow(after);
  EXPECT_EQ(FileTable.size(), 3u);
  std::vector<std::string> selected = SelectedPaths();
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{upper, lower}));
}

// Many files: the shell gets them in parts, and before each the window
// says how far the delete is, taking no input meanwhile.
TEST_F(ResultDelete, ADeleteOfManyFilesShowsHowFarItIs) {
  for (int i = 0; i < 450; ++i) tree_.File("f" + std::to_string(i), "same");
  Scan();
  static std::vector<std::wstring> shown;
  static std::vector<bool> enabled;
  shown.clear();
  enabled.clear();
  const TScopedSeam<decltype(ui::RecyclePartFunction)> shell{
      ui::RecyclePartFunction, [](HWND owner, const std::wstring& list) {
        shown.push_back(Form().Summary.TextW());
        enabled.push_back(IsWindowEnabled(Form().Handle()) != FALSE);
        return ui::RecyclePart(owner, list);
      }};
  Form().MenuClick(ui::TResultForm::kAllButFirst);
  {
    DialogAnswer yes(DialogAnswer::Press(IDYES));
    Form().DeleteToRecyleClick();
    ASSERT_TRUE(yes.Answered());
  }
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Удаление в корзину: 0 из 449", L"Удаление в корзину: 200 из 449",
                                              L"Удаление в корзину: 400 из 449"}));
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(FileTable.size(), 1u);
  EXPECT_TRUE(IsWindowEnabled(Form().Handle()));
  EXPECT_EQ(Form().Summary.TextW().find(L"Групп: 0, файлов: 1"), 0u) << ui::Narrow(Form().Summary.TextW());
}

}  // namespace
