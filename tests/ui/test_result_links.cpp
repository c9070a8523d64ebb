// "Заменить жёсткими ссылками" in the result window, on a real tree: the
// program's question first ("Нет" the default, which leaves everything),
// the files replaced by links to their groups' kept files, the rows that
// leave the grid and the summary that follows, and the message after.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/HardLinks.h"
#include "resultfile/ResultFile.h"
#include "tests/ui/test_result_fixture.h"
#include "ui/HardLinkTexts.h"
#include "ui/Maker.h"
#include "ui/SummaryText.h"

using namespace resulttest;

namespace {

std::optional<platform::FileIdentity> IdentityOf(const std::string& path) {
  platform::FileIdentity id;
  if (!FileIdentityAt(Real(path), id)) return std::nullopt;
  return id;
}

int DefaultButton(HWND box) {
  for (const int id : {IDYES, IDNO, IDOK})
    if (HWND button = GetDlgItem(box, id);
        button && (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return id;
  return 0;
}

// Two groups found by content:
//   one\photo.jpg, two\photo.jpg, three\photo.jpg   2000 bytes
//   one\doc.txt, two\doc.txt                        100 bytes
class ResultLinks : public ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    for (const char* folder : {"one", "two", "three"}) tree_.File(std::string(folder) + "\\photo.jpg", kPhoto);
    for (const char* folder : {"one", "two"}) tree_.File(std::string(folder) + "\\doc.txt", kDoc);
    ASSERT_FALSE(RunScan({tree_.Root()}, {0, 0, 1}));
    Form().ShowResult();
    ASSERT_EQ(FileTable.size(), 5u);
    for (const std::string& path : All()) identities_.push_back(IdentityOf(path));
  }
  std::string P(const char* relative) const { return tree_.Path(relative); }
  std::vector<std::string> All() const {
    return {P("one\\photo.jpg"), P("two\\photo.jpg"), P("three\\photo.jpg"), P("one\\doc.txt"), P("two\\doc.txt")};
  }
  // The rows' paths, in order of the paths (the walk's order is the
  // listing's).
  static std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const TFileEntry& e : FileTable) paths.push_back(FileEntryPath(e));
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  std::vector<std::string> Sorted(std::vector<std::string> paths) const {
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  // The rows of these files, picked as a person picks them.
  void Pick(const std::vector<std::string>& paths) {
    bool first = true;
    for (std::size_t row = 0; row < FileTable.size(); ++row)
      for (const std::string& path : paths)
        if (FileEntryPath(FileTable[row]) == path) {
          ClickRow(static_cast<int>(row), first ? 0 : MK_CONTROL);
          first = false;
        }
  }
  // Whether every file is still the one the scan found.
  void ExpectFilesAsFound() {
    const std::vector<std::string> all = All();
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(IdentityOf(all[i]), identities_[i]) << all[i];
  }

  static inline const std::string kPhoto = std::string(2000, 'p');
  static inline const std::string kDoc = std::string(100, 'd');
  TTempTree tree_;
  std::vector<std::optional<platform::FileIdentity>> identities_;
};

TEST_F(ResultLinks, TheProgramAsksFirstAndNoLeavesEverything) {
  Pick({P("two\\photo.jpg"), P("three\\photo.jpg"), P("two\\doc.txt")});
  int defaultButton = 0;
  {
    // A message after "Нет" would be a second box: none may come.
    DialogAnswer no({[&](HWND box) {
                       defaultButton = DefaultButton(box);
                       DialogAnswer::Press(IDNO)(box);
                     },
                     DialogAnswer::Press(IDOK)},
                    4000);
    Form().MenuClick(ui::TResultForm::kReplaceWithHardLinks);
    ASSERT_EQ(no.Seen().size(), 1u);
    const TDialogSeen& question = no.Seen()[0];
    EXPECT_EQ(question.Caption, ui::Widen(ui::kProgramTitle));
    EXPECT_EQ(question.Owner, Form().Handle());
    EXPECT_EQ(question.Buttons, (std::vector<std::wstring>{L"&Да", L"&Нет"}));
    const ui::TNumberStyle style = ui::UserNumberStyle();
    const std::wstring text = question.AllTexts();
    EXPECT_NE(text.find(L"Заменить жёсткими ссылками 3 файла? Освободится до " + ui::ByteSizeText(4100, style)),
              std::wstring::npos)
        << text;
    EXPECT_NE(text.find(L"один файл: изменение одной из них — изменение всех"), std::wstring::npos) << text;
    EXPECT_EQ(text, ui::HardLinkQuestion({3, 4100, 0}, style) + L"\n");
  }
  EXPECT_EQ(defaultButton, IDNO);
  EXPECT_EQ(Paths().size(), 5u);
  ExpectFilesAsFound();
  EXPECT_EQ(GetFocus(), List());
}

TEST_F(ResultLinks, YesReplacesTheCopiesAndTheMessageSaysWhatWasLeftAndWhy) {
  // two\doc.txt changes after the scan, its size and time as they were.
  {
    const platform::FileTime time = [&] {
      platform::FileFacts facts;
      EXPECT_TRUE(platform::GetFileFacts(Real(P("two\\doc.txt")), facts));
      return facts.LastWrite;
    }();
    std::ofstream(P("two\\doc.txt"), std::ios::binary) << std::string(100, 'D');
    HANDLE h = CreateFileA(P("two\\doc.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32)};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    identities_[4] = IdentityOf(P("two\\doc.txt"));
  }
  Pick({P("two\\photo.jpg"), P("three\\photo.jpg"), P("two\\doc.txt")});
  DialogAnswer answers({DialogAnswer::Press(IDYES), DialogAnswer::Press(IDOK)});
  Form().PopupMenu.Find(ui::TResultForm::kReplaceWithHardLinks)->Click();
  ASSERT_TRUE(answers.Answered());
  const TDialogSeen& message = answers.Seen()[1];
  EXPECT_EQ(message.Caption, ui::Widen(ui::kProgramTitle));
  EXPECT_EQ(message.Buttons, std::vector<std::wstring>{L"ОК"});
  const ui::TNumberStyle style = ui::UserNumberStyle();
  const std::wstring text = message.AllTexts();
  for (const std::wstring& part :
       {L"Заменено жёсткими ссылками: 2 файла, освобождено " + ui::ByteSizeText(4000, style) + L".",
        std::wstring(L"Оставлено как есть: 1 файл:\n— содержимое не совпало с оставленным файлом: 1"),
        std::wstring(L"Они остались в списке.")})
    EXPECT_NE(text.find(part), std::wstring::npos) << text;

  // The copies are names of one\photo.jpg; their rows left, the doc's stays.
  for (const char* copy : {"two\\photo.jpg", "three\\photo.jpg"})
    EXPECT_EQ(IdentityOf(P(copy)), identities_[0]) << copy;
  EXPECT_EQ(IdentityOf(P("one\\photo.jpg")), identities_[0]);
  EXPECT_EQ(IdentityOf(P("two\\doc.txt")), identities_[4]);
  EXPECT_EQ(Paths(), Sorted({P("one\\photo.jpg"), P("one\\doc.txt"), P("two\\doc.txt")}));
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(SelectedRows().size(), 1u);
  // One group of duplicates left, of the docs, 100 bytes to free.
  EXPECT_EQ(Form().Summary.TextW(), ui::SummaryText({1, 3, 100}, 1, 100, style));
  // A result saved now holds what is left.
  const std::string saved = tree_.Path("links.svk");
  ASSERT_TRUE(SaveResultFile(Real(saved)).Ok());
  FileTable.clear();
  ASSERT_TRUE(LoadResultFile(Real(saved)).Ok());
  EXPECT_EQ(Paths(), Sorted({P("one\\photo.jpg"), P("one\\doc.txt"), P("two\\doc.txt")}));
}

// Every row of the group of docs selected: no kept file, nothing to ask,
// and the message says why nothing was done.
TEST_F(ResultLinks, AGroupSelectedWholeIsLeftAndTheMessageSaysWhy) {
  Pick({P("one\\doc.txt"), P("two\\doc.txt")});
  DialogAnswer ok(DialogAnswer::Press(IDOK));
  Form().MenuClick(ui::TResultForm::kReplaceWithHardLinks);
  ASSERT_TRUE(ok.Answered());
  const TDialogSeen& message = ok.Seen()[0];
  EXPECT_EQ(message.Buttons, std::vector<std::wstring>{L"ОК"}) << "no question";
  const std::wstring text = message.AllTexts();
  EXPECT_NE(text.find(L"Ни один файл не заменён жёсткой ссылкой."), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"— выделены все файлы группы, оставить нечего: 2"), std::wstring::npos) << text;
  EXPECT_EQ(Paths(), Sorted(All()));
  EXPECT_EQ(SelectedRows().size(), 2u) << "the selection stays";
  ExpectFilesAsFound();
}

TEST(HardLinkTexts, CountAndNameEveryReason) {
  const ui::TNumberStyle style{L",", L" "};
  EXPECT_TRUE(ui::HardLinkQuestion({1, 1536, 21}, style)
                  .starts_with(L"Заменить жёсткими ссылками 1 файл? Освободится до 1,5 КБ.\n\nКаждый"));
  EXPECT_NE(ui::HardLinkQuestion({1, 1536, 21}, style).find(L"оставить нечего: 21 файл останется как есть."),
            std::wstring::npos);
  EXPECT_EQ(ui::HardLinkQuestion({2, 0, 0}, style).find(L"оставить нечего"), std::wstring::npos);
  TLinkReport report;
  std::uint64_t n = 1000;
  for (std::size_t o = 0; o < kLinkOutcomes; ++o) report.Count[o] = n++;
  report.BytesFreed = 35546726;
  EXPECT_EQ(ui::HardLinkReport(report, style),
            L"Заменено жёсткими ссылками: 1 000 файлов, освобождено 33,9 МБ.\n"
            L"Уже были одним файлом с оставленным: 1 001 файл (убраны из списка).\n\n"
            L"Оставлено как есть: 10 065 файлов:\n"
            L"— выделены все файлы группы, оставить нечего: 1 002\n"
            L"— на другом томе, чем оставленный файл: 1 003\n"
            L"— на томе, где нет жёстких ссылок: 1 004\n"
            L"— только для чтения (сам или оставленный файл): 1 005\n"
            L"— ссылки или файлы, которых нет на диске (в облаке): 1 006\n"
            L"— у оставленного файла уже 1023 имени: 1 007\n"
            L"— изменились или исчезли после поиска: 1 008\n"
            L"— содержимое не совпало с оставленным файлом: 1 010\n"
            L"— путь нельзя передать системе как есть: 1 009\n"
            L"— система не дала прочесть, связать или переименовать (файл занят или нет доступа): 1 011\n\n"
            L"Они остались в списке.");
  EXPECT_EQ(ui::HardLinkReport(TLinkReport{}, style), L"Ни один файл не заменён жёсткой ссылкой.");
}

}  // namespace
