// Saving and loading result files from the result window, through its file
// dialogs answered from the test, and the boxes a bad file gives.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ui/support/WindowDriver.h"
#include "tests/ui/test_result_fixture.h"
#include "ui/Maker.h"

using namespace resulttest;

namespace {

class ResultWindowFile : public ResultWindowTest {
 protected:
  void Fill() {
    FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:\\Photos"), FolderEntry(1, "2004")};
    FileTable = {FileEntry(2, 1, DosTime(2004, 5, 6, 7, 8, 10), 10, "b.jpg"),
                 FileEntry(1, 1, DosTime(2005, 1, 1), 10, ui::ToAnsi(L"Фото.jpg")),
                 FileEntry(2, 2, DosTime(2005, 1, 1), 3, std::string(128, 'n')),
                 FileEntry(1, 2, DosTime(2005, 1, 1), 3, "a.txt")};
    MatchCriteria = {1, 0, 1};
    Form().ShowResult();
  }
  std::vector<std::vector<std::wstring>> Grid() {
    std::vector<std::vector<std::wstring>> rows;
    for (int row = 0; row < Rows(); ++row) {
      rows.emplace_back();
      for (int c = 0; c < 5; ++c) rows.back().push_back(Cell(row, c));
    }
    return rows;
  }
  std::wstring Wide(const std::string& path) { return ui::FromAnsi(path); }
  TTempTree folder_;
};

TEST_F(ResultWindowFile, ASavedResultLoadsBackTheSame) {
  Fill();
  Form().ByNameClick();  // saved as the window holds it, reordered
  const auto before = Grid();
  const std::wstring keysBefore = Form().DoubleKeys.TextW();

  {
    // A name typed without an extension gets ".svk".
    DialogAnswer save(DialogAnswer::ChooseFile(Wide(folder_.Path("saved"))));
    Form().SpeedButton2.Click();
    ASSERT_TRUE(save.Answered());
    EXPECT_EQ(save.Seen()[0].Owner, Form().Handle());
  }
  const std::string saved = folder_.Path("saved.svk");
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(std::filesystem::file_size(saved), 15u + 136 * 3 + 148 * 4);

  FolderTable.clear();
  FileTable.clear();
  MatchCriteria = {0, 1, 0};
  Form().ShowResult();
  ASSERT_EQ(Rows(), 1);
  {
    DialogAnswer load(DialogAnswer::ChooseFile(Wide(saved)));
    Form().MenuClick(ui::TResultForm::kLoadFromFile);
    ASSERT_TRUE(load.Answered());
  }
  EXPECT_EQ(Grid(), before);
  EXPECT_EQ(Form().DoubleKeys.TextW(), keysBefore);
  EXPECT_EQ(Names()[2], std::string(128, 'n'));  // a name of 128 characters survives

  // Each dialog starts with the name last chosen in it; Cancel changes nothing.
  std::wstring saveStart, loadStart;
  {
    DialogAnswer save([&saveStart](HWND dialog) {
      saveStart = DialogAnswer::FileName(dialog);
      DialogAnswer::Press(IDCANCEL)(dialog);
    });
    Form().SaveToFileClick();
    ASSERT_TRUE(save.Answered());
  }
  {
    DialogAnswer load([&loadStart](HWND dialog) {
      loadStart = DialogAnswer::FileName(dialog);
      DialogAnswer::Press(IDCANCEL)(dialog);
    });
    FileTable.pop_back();
    Form().LoadFromFileClick();
    ASSERT_TRUE(load.Answered());
  }
  EXPECT_NE(saveStart.find(L"saved.svk"), std::wstring::npos) << ui::Narrow(saveStart);
  EXPECT_NE(loadStart.find(L"saved.svk"), std::wstring::npos) << ui::Narrow(loadStart);
  EXPECT_EQ(FileTable.size(), 3u);  // the cancelled load changed nothing
}

// A result saved under a name the code page can't spell, in a folder it
// can't spell either, deeper than the classic 260 characters: the file is
// written under that very name, and loads back the same rows. (Its path is
// no 8-bit one: the code page lacks letters of it, and a new file has no
// short form yet.) Wine's file dialog takes no path past 260 characters
// (its own buffers are that long), so the folder is typed in its short
// form, as a user of Wine would; the file's own path is the long one.
TEST_F(ResultWindowFile, SavedAndLoadedByItsOwnNameAtAnyDepth) {
  Fill();
  const auto before = Grid();
  std::wstring folder = Wide(folder_.Root());
  while (folder.size() < 250) {
    folder += std::wstring(40, L'd') + L"\\";
    ASSERT_TRUE(CreateDirectoryW(platform::SystemPath({platform::ToUtf8(folder)}).c_str(), nullptr));
  }
  folder += L"\u041e\u0442\u0447\u0451\u0442\u044b \u00fc\\";  // "Отчёты ü"
  const std::wstring folderSystem = platform::SystemPath({platform::ToUtf8(folder)});
  ASSERT_TRUE(CreateDirectoryW(folderSystem.c_str(), nullptr));
  const std::wstring name = L"Caf\u00e9 \u5831\u544a.svk";  // "Café 報告.svk"
  const std::wstring file = folder + name;
  ASSERT_GT(file.size(), 260u);
  wchar_t shortFolder[1024] = {};
  const DWORD got = GetShortPathNameW(folderSystem.c_str(), shortFolder, 1024);
  ASSERT_TRUE(got > 0 && got < 1024);
  std::wstring typed = shortFolder;
  if (typed.starts_with(L"\\\\?\\")) typed.erase(0, 4);
  typed += name;
  ASSERT_LT(typed.size(), 260u) << ui::Narrow(typed);
  // The command with its file dialog answered; an error box, should one
  // come, is closed and told.
  const auto withoutErrorBox = [&](void (ui::TResultForm::*command)()) {
    uitest::TModalAnswer errorBox(L"#32770", ui::Widen(ui::kProgramTitle), [](HWND box) {
      SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    });
    DialogAnswer dialog(DialogAnswer::ChooseFile(typed));
    (Form().*command)();
    EXPECT_TRUE(dialog.Answered());
    errorBox.Cancel();
    return !errorBox.Wait();
  };
  ASSERT_TRUE(withoutErrorBox(&ui::TResultForm::SaveToFileClick)) << "an error box";
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(platform::SystemPath({platform::ToUtf8(file)}).c_str(),
                                   GetFileExInfoStandard, &data))
      << "the file is there under its own name";
  EXPECT_EQ(data.nFileSizeLow, 15u + 136 * 3 + 148 * 4);

  FolderTable.clear();
  FileTable.clear();
  MatchCriteria = {};
  Form().ShowResult();
  ASSERT_TRUE(withoutErrorBox(&ui::TResultForm::LoadFromFileClick)) << "an error box";
  EXPECT_EQ(Grid(), before);
}

TEST_F(ResultWindowFile, AFileOfAnotherKindOrTooShortLeavesTheTables) {
  Fill();
  const auto before = Grid();
  const struct {
    const char* Bytes;
    std::size_t Length;
    const wchar_t* Text;
  } cases[] = {
      {"\x16\xCD\x5B\x07\x01\x00\x00", 7, L"Неверный тип файла"},  // another magic
      {"\x15\xCD", 2, L"Read beyond end of file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ui::Narrow(c.Text));
    const std::string path = folder_.Path("bad.svk");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.Bytes, c.Length);
    DialogAnswer answers({DialogAnswer::ChooseFile(Wide(path)), DialogAnswer::Press(IDOK)});
    Form().LoadFromFileClick();
    ASSERT_TRUE(answers.Answered());
    const TDialogSeen& box = answers.Seen()[1];
    EXPECT_EQ(box.Caption, L"Сверкол");
    EXPECT_NE(box.AllTexts().find(c.Text), std::wstring::npos) << ui::Narrow(box.AllTexts());
    EXPECT_EQ(Grid(), before);
  }
}

TEST_F(ResultWindowFile, SavingAnEmptyTableAsksNothing) {
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, "C:")};
  Form().ShowResult();
  DialogAnswer none(DialogAnswer::Press(IDCANCEL), 1500);
  Form().SaveToFileClick();
  EXPECT_FALSE(none.Answered());
}

}  // namespace
