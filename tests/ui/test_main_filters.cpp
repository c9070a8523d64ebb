// The scan's filters in the window: the filters dialog's fields and the
// faults it refuses, the button that opens it, the line that says which
// filters are on, and the settings file they are kept in between runs.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/Filters.h"
#include "platform/Settings.h"
#include "tests/ui/MainFixture.h"
#include "ui/FiltersDialog.h"
#include "ui/Maker.h"

namespace {

using ui::Widen;

// The filters dialog by itself, owned by the main window.
class FiltersDialog : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    dialog = std::make_unique<ui::TFiltersDialog>();
    ASSERT_TRUE(dialog->Create(GetModuleHandleW(nullptr), form->Handle()));
  }
  void TearDown() override {
    dialog.reset();
    MainWindowTest::TearDown();
  }
  std::unique_ptr<ui::TFiltersDialog> dialog;
};

TEST_F(FiltersDialog, TakesWhatTheFieldsSayAndNamesTheFieldAFaultIsIn) {
  constexpr std::uint64_t kNone = TScanFilters::kNoMaximum;
  ui::TFiltersDialog& d = *dialog;
  struct TCase {
    const char *Min, *Max, *Take, *Skip;
    std::uint64_t MinSize, MaxSize;  // when taken
    const char* Error;               // a part of the fault's text; nullptr: taken
    const ui::TControl* Field;       // where the focus goes
  };
  const TCase cases[] = {
      {"", "", "", "", 0, kNone, nullptr, nullptr},
      {"  ", " ", "  ", "\t", 0, kNone, nullptr, nullptr},  // spaces alone: empty fields
      {"1 КБ", "1,5 мб", "*.jpg; *.png", "~*", 1024, 1536 * 1024, nullptr, nullptr},
      {"0", "0", "", "", 0, 0, nullptr, nullptr},  // only empty files
      {"100", "100", "", "", 100, 100, nullptr, nullptr},
      {"2 МБ", "1 МБ", "", "", 0, 0, "меньше наименьшего", &d.MaxSizeEdit},
      {"101", "100", "", "", 0, 0, "меньше наименьшего", &d.MaxSizeEdit},
      {"abc", "", "", "", 0, 0, "Наименьший размер «abc»", &d.MinSizeEdit},
      {"", "12 XB", "", "", 0, 0, "Наибольший размер «12 XB»", &d.MaxSizeEdit},
      {"", "", ";", "", 0, 0, "нет ни одной маски", &d.TakeNamesEdit},
      {"", "", "", " ; , ", 0, 0, "нет ни одной маски", &d.SkipNamesEdit},
      {"", "", "a|b", "", 0, 0, "знак «|»", &d.TakeNamesEdit},
      {"", "", "*.jpg", "*:", 0, 0, "знак «:»", &d.SkipNamesEdit},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Min) + " | " + c.Max + " | " + c.Take + " | " + c.Skip);
    d.ClearButtonClick();
    d.MinSizeEdit.SetText(c.Min);
    d.MaxSizeEdit.SetText(c.Max);
    d.TakeNamesEdit.SetText(c.Take);
    d.SkipNamesEdit.SetText(c.Skip);
    TScanFilters chosen;
    chosen.MinSize = 7;  // unchanged by a refusal
    ui::TControl* field = nullptr;
    const std::string error = d.TakeFields(chosen, field);
    if (c.Error == nullptr) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(chosen.MinSize, c.MinSize);
      EXPECT_EQ(chosen.MaxSize, c.MaxSize);
      EXPECT_EQ(chosen.TakeNames, std::string(c.Take).find_first_not_of(" \t") == std::string::npos ? "" : c.Take);
    } else {
      EXPECT_NE(error.find(c.Error), std::string::npos) << error;
      EXPECT_EQ(field, c.Field);
      EXPECT_EQ(chosen.MinSize, 7u);
    }
  }

  // OK with a fault: the box says it, the dialog stays open, the field
  // focused; once mended, OK closes it with the choice.
  d.ClearButtonClick();
  d.Show();
  d.MinSizeEdit.SetText("2 МБ");
  d.MaxSizeEdit.SetText("1 МБ");
  {
    uitest::TMessageBoxAnswer box(Widen(ui::kProgramTitle), IDOK, 5000);
    d.OkButton.Click();
    const uitest::TMessageBoxSeen& seen = box.Wait();
    EXPECT_TRUE(seen.Shown);
    EXPECT_NE(seen.Text.find(L"Наибольший размер (1 МБ) меньше наименьшего (2 МБ)"), std::wstring::npos);
  }
  EXPECT_EQ(d.PendingModalResult(), ui::kMrNone);
  EXPECT_EQ(GetFocus(), d.MaxSizeEdit.Handle());
  d.MaxSizeEdit.SetText("");
  d.OkButton.Click();
  EXPECT_EQ(d.PendingModalResult(), ui::kMrOk);
  EXPECT_EQ(d.Chosen.MinSize, 2u << 20);
  EXPECT_EQ(d.Chosen.MaxSize, kNone);
  d.Hide();
}

TEST_F(FiltersDialog, ShowsTheFiltersItIsGivenAndKeepsEachFolderOnce) {
  TTempTree tree;
  const std::string a = tree.MakeFolder("a"), b = tree.MakeFolder("b");
  TScanFilters filters;
  filters.MinSize = 1536;
  filters.MaxSize = 3u << 30;
  filters.TakeNames = "*.jpg";
  filters.SkipNames = "~*";
  filters.SkipSystemFolders = true;
  filters.LeftOutFolders = {Real(a), Real(b)};
  ui::TFiltersDialog& d = *dialog;
  d.ShowFilters(filters);
  EXPECT_EQ(d.MinSizeEdit.Text(), "1,5 КБ");
  EXPECT_EQ(d.MaxSizeEdit.Text(), "3 ГБ");
  EXPECT_EQ(d.TakeNamesEdit.Text(), "*.jpg");
  EXPECT_EQ(d.SkipNamesEdit.Text(), "~*");
  EXPECT_TRUE(d.SkipSystemCheckBox.Checked());
  ASSERT_EQ(d.FoldersListBox.Count(), 2);
  EXPECT_EQ(d.FoldersListBox.Item(0), ui::FromAnsi(a));

  // The same folder in another spelling is not listed twice.
  std::string upper = b;
  CharUpperA(upper.data());
  d.AddLeftOutFolder(Real(upper));
  d.AddLeftOutFolder(Real(b.substr(0, b.size() - 1)));
  EXPECT_EQ(d.FoldersListBox.Count(), 2);

  TScanFilters chosen;
  ui::TControl* field = nullptr;
  ASSERT_EQ(d.TakeFields(chosen, field), "");
  EXPECT_EQ(chosen, filters);

  // Removing the selected folder takes it from what is chosen.
  d.FoldersListBox.SetItemIndex(0);
  d.RemoveFolderButtonClick();
  ASSERT_EQ(d.TakeFields(chosen, field), "");
  EXPECT_EQ(chosen.LeftOutFolders, std::vector<platform::RealPath>{Real(b)});
  EXPECT_EQ(d.FoldersListBox.ItemIndex(), 0);

  d.ClearButtonClick();
  ASSERT_EQ(d.TakeFields(chosen, field), "");
  EXPECT_FALSE(chosen.Any());
}

// Writes the settings file the window tests' windows read.
void WriteSettings(const std::string& bytes) {
  std::ofstream out(std::filesystem::path(Widen(TestSettingsFile().Utf8)), std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST_F(MainWindowTest, TheFiltersAtStartUpAreTheSettingsFilesOrNone) {
  TScanFilters kept;
  kept.MinSize = 1024;
  kept.SkipSystemFolders = true;
  const std::string good = platform::SettingsText(FilterValues(kept));
  std::string changed = good;
  changed[changed.find("1024")] = '9';  // the check line no longer matches
  struct TCase {
    const char* What;
    const std::string* Bytes;  // nullptr: no file
    bool Kept;
  };
  const std::string garbage = "\x01\x02 not a settings file";
  const std::string cut = good.substr(0, good.size() / 2);
  const TCase cases[] = {
      {"missing", nullptr, false}, {"kept", &good, true},   {"changed", &changed, false},
      {"cut short", &cut, false},  {"garbage", &garbage, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    DeleteFileW(Widen(TestSettingsFile().Utf8).c_str());
    if (c.Bytes) WriteSettings(*c.Bytes);
    ui::TMainForm window;
    ASSERT_TRUE(window.Create(GetModuleHandleW(nullptr), false));
    EXPECT_EQ(window.Filters(), c.Kept ? kept : TScanFilters{});
    EXPECT_EQ(window.FiltersLine.Text(), c.Kept ? "Фильтры: от 1 КБ, без системных папок" : "Без фильтров");
  }
}

TEST_F(MainWindowTest, TheFiltersButtonOpensTheDialogAndItsChoiceIsKept) {
  EXPECT_EQ(form->FiltersLine.Text(), "Без фильтров");
  TTempTree tree;
  const std::string left = tree.MakeFolder("cache");
  auto choose = [&](const std::function<void(ui::TFiltersDialog&)>& fill, bool ok) {
    uitest::TModalAnswer answer(L"TFiltersDialog", Widen("Фильтры"), [&](HWND dialog) {
      ui::TFiltersDialog& d = *form->FiltersDialog();
      fill(d);
      uitest::Click(dialog, (ok ? d.OkButton : d.CancelButton).Id());
    });
    form->FiltersButton.Click();
    ASSERT_TRUE(answer.Wait());
  };
  choose(
      [&](ui::TFiltersDialog& d) {
        EXPECT_EQ(d.MinSizeEdit.Text(), "");
        d.MinSizeEdit.SetText("10 кб");
        d.SkipNamesEdit.SetText("*.tmp");
        d.AddLeftOutFolder(Real(left));
      },
      true);
  TScanFilters expected;
  expected.MinSize = 10240;
  expected.SkipNames = "*.tmp";
  expected.LeftOutFolders = {Real(left)};
  EXPECT_EQ(form->Filters(), expected);
  EXPECT_EQ(form->FiltersLine.Text(), "Фильтры: от 10 КБ, без 1 папки, кроме *.tmp");
  EXPECT_EQ(LoadFilterSettings(), expected) << "kept in the settings file";

  // Cancel leaves them as they were; the dialog shows them as they are.
  choose(
      [&](ui::TFiltersDialog& d) {
        EXPECT_EQ(d.MinSizeEdit.Text(), "10 КБ");
        EXPECT_EQ(d.FoldersListBox.Count(), 1);
        d.ClearButtonClick();
      },
      false);
  EXPECT_EQ(form->Filters(), expected);
  EXPECT_EQ(LoadFilterSettings(), expected);

  // "Сбросить всё" and OK: no filters, here and in the file.
  choose([](ui::TFiltersDialog& d) { d.ClearButtonClick(); }, true);
  EXPECT_FALSE(form->Filters().Any());
  EXPECT_EQ(form->FiltersLine.Text(), "Без фильтров");
  EXPECT_FALSE(LoadFilterSettings().Any());
}

}  // namespace
