// Not a test of its own: the stage for tools/screenshot-result.sh. With
// SVERKOL_SCREENSHOT_DIR set it scans a generated folder tree, shows the
// result window, and for each picture (the window alone, with its menus
// open, with a rule applied, the picker, the question and the message of
// "Заменить жёсткими ссылками" and the window after it, a delete's question
// and the message after it) writes NAME.ready
// with the place to take into that folder and waits for NAME.done, the
// sign that the picture was taken. Without it, it does nothing.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/test_result_fixture.h"

using namespace resulttest;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, std::size_t size, int year, int month, int day, int hour,
               int minute = 17, int second = 42, char fill = 'x') {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
  SYSTEMTIME local{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                   static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
  FILETIME localTime{}, utc{};
  SystemTimeToFileTime(&local, &localTime);
  LocalFileTimeToFileTime(&localTime, &utc);
  HANDLE file = CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  SetFileTime(file, nullptr, nullptr, &utc);
  CloseHandle(file);
}

// Tells the script the window is ready and waits until its picture is taken.
void Stage(const fs::path& dir, const std::string& name, RECT r) {
  {
    std::ofstream ready(dir / (name + ".part"));
    ready << r.left << ' ' << r.top << ' ' << r.right - r.left << ' ' << r.bottom - r.top << '\n';
  }
  fs::rename(dir / (name + ".part"), dir / (name + ".ready"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(dir / (name + ".done")) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void Stage(const fs::path& dir, const std::string& name, HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  Stage(dir, name, r);
}

// Opens a menu with open(); a helper waits for it to be drawn, has its
// picture taken and closes it.
template <class Open>
void StageMenu(const fs::path& dir, const std::string& name, Open open) {
  std::thread helper([&] {
    HWND menu = WaitForOpenMenu(10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Stage(dir, name, ui::ResultForm->Handle());
    if (menu) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  open();
  helper.join();
}

TEST_F(ResultWindowTest, ScreenshotStage) {
  const char* where = std::getenv("SVERKOL_SCREENSHOT_DIR");
  if (!where) GTEST_SKIP() << "for tools/screenshot-result.sh";
  const fs::path dir(where);
  TTempTree tree;
  // The folder tree the pictures show, made under root.
  const auto makeTree = [](const fs::path& root) {
    WriteFile(root / L"IMG_0001.JPG", 183412, 2004, 7, 14, 10);
    WriteFile(root / L"Отпуск 2004" / L"IMG_0001.JPG", 183412, 2004, 7, 14, 10);
    WriteFile(root / L"Отпуск 2004" / L"море.jpg", 95210, 2004, 8, 2, 18);
    WriteFile(root / L"Копии" / L"море.jpg", 95210, 2004, 8, 2, 18);
    WriteFile(root / L"Копии" / L"Старое" / L"море.jpg", 95210, 2003, 1, 1, 0, 0, 0);
    WriteFile(root / L"Документы" / L"отчёт.doc", 24576, 2005, 1, 1, 0, 0, 0);
    WriteFile(root / L"Копии" / L"отчёт.doc", 24576, 2005, 1, 12, 9);
    WriteFile(root / L"Документы" / L"readme.txt", 1203, 2002, 11, 30, 23);
    WriteFile(root / L"Копии" / L"readme.txt", 1203, 2002, 11, 30, 23);
    WriteFile(root / L"один.txt", 5, 2004, 1, 1, 12);
    // Names the code page lacks letters of: their rows show them all the same.
    WriteFile(root / L"Документы" / L"Caf\u00e9.txt", 31744, 2005, 2, 1, 8);
    WriteFile(root / L"Копии" / L"Caf\u00e9.txt", 31744, 2005, 2, 1, 8);
    WriteFile(root / L"Документы" / L"\u5831\u544a.txt", 4410, 2006, 3, 1, 9);
    WriteFile(root / L"Копии" / L"\u5831\u544a.txt", 4410, 2006, 3, 1, 9);
    WriteFile(root / L"Документы" / L"\U0001F600.txt", 977, 2007, 5, 5, 5);
    WriteFile(root / L"Копии" / L"\U0001F600.txt", 977, 2007, 5, 5, 5);
  };
  const fs::path root = fs::path(tree.Root()) / L"Фото";
  makeTree(root);

  RunScan({ui::ToAnsi(root.wstring()) + "\\"}, {1, 1, 0});
  ASSERT_GE(FileTable.size(), 8u);

  SetWindowPos(Form().Handle(), nullptr, 0, 0, Form().Scale(696), Form().Scale(480),
               SWP_NOMOVE | SWP_NOZORDER);  // its size as made, at the display's DPI
  Form().FormShow();
  Form().DoublesList.SelectRun(2, 4);
  SetFocus(List());
  RedrawWindow(Form().Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  for (int i = 0; i < 20; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  Stage(dir, "result", Form().Handle());

  // The grid's context menu at a row, then the "Файл" drop-down of the menu
  // bar under its title.
  RECT row{};
  ListView_GetItemRect(List(), 3, &row, LVIR_BOUNDS);
  POINT at{row.left + 150, (row.top + row.bottom) / 2};
  ClientToScreen(List(), &at);
  StageMenu(dir, "result-menu", [at] { Form().ShowPopupMenu(at); });
  RECT title{};
  GetMenuItemRect(Form().Handle(), Form().MainMenu.Handle(), 1, &title);
  StageMenu(dir, "result-file-menu", [title] {
    TrackPopupMenu(GetSubMenu(Form().MainMenu.Handle(), 1), TPM_LEFTALIGN, title.left, title.bottom, 0,
                   Form().Handle(), nullptr);
  });

  // The "Выделение" drop-down, then the window with its rule "all but the
  // oldest in each group" applied: the summary counts what is selected.
  GetMenuItemRect(Form().Handle(), Form().MainMenu.Handle(), 3, &title);
  StageMenu(dir, "result-select-menu", [title] {
    TrackPopupMenu(GetSubMenu(Form().MainMenu.Handle(), 3), TPM_LEFTALIGN, title.left, title.bottom, 0,
                   Form().Handle(), nullptr);
  });
  Form().MenuClick(ui::TResultForm::kAllButOldest);
  for (int i = 0; i < 20; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  Stage(dir, "result-rule", Form().Handle());

  // The same with the focus on a sort button: the selection keeps a colour
  // plain to see.
  SetFocus(Form().Button1.Handle());
  for (int i = 0; i < 20; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  Stage(dir, "result-rule-unfocused", Form().Handle());

  // The picker of "Все, кроме файлов в папке…", at the focused row's folder.
  ClickRow(5);
  std::thread helper([&] {
    HWND picker = nullptr;
    for (int i = 0; i < 200 && !picker; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      picker = FindWindowW(L"TAddFolderDialog", nullptr);
      if (picker && !IsWindowVisible(picker)) picker = nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    if (picker) {
      Stage(dir, "result-picker", picker);
      PostMessageW(picker, WM_CLOSE, 0, 0);  // as Cancel
    }
  });
  Form().MenuClick(ui::TResultForm::kKeepFolder);
  helper.join();

  // "Заменить жёсткими ссылками" on all but the oldest of each group: the
  // program's question over the window, "Да", and its message after. A
  // copy changed since the scan (its size and time as they were) is left.
  WriteFile(root / L"Копии" / L"readme.txt", 1203, 2002, 11, 30, 23, 17, 42, 'y');
  Form().MenuClick(ui::TResultForm::kAllButOldest);
  std::thread answer([&] {
    for (const std::string name : {"result-links-question", "result-links-report"}) {
      HWND box = nullptr;
      for (int i = 0; i < 200 && !box; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        box = FindWindowW(L"#32770", nullptr);
        if (box && !IsWindowVisible(box)) box = nullptr;
      }
      if (!box) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      RECT window{}, shown{};
      GetWindowRect(Form().Handle(), &window);
      GetWindowRect(box, &shown);
      UnionRect(&shown, &shown, &window);
      Stage(dir, name, shown);
      const int button = name == "result-links-question" ? IDYES : IDOK;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      while (IsWindow(box) && IsWindowVisible(box)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  Form().MenuClick(ui::TResultForm::kReplaceWithHardLinks);
  answer.join();
  for (int i = 0; i < 20; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  Stage(dir, "result-links-after", Form().Handle());

  // The delete's stage on a tree of its own, as the links left few
  // copies in the first.
  {
    const fs::path root = fs::path(tree.Root()) / L"Архив";
    makeTree(root);
    RunScan({ui::ToAnsi(root.wstring()) + "\\"}, {1, 1, 0});
  }
  Form().FormShow();
  for (int i = 0; i < 20; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // A delete of what "all but the oldest" selected, two of the files
  // rewritten since the scan: the program's question (found by name and
  // size: it says the content was not compared), then the message naming
  // the files it left.
  Form().MenuClick(ui::TResultForm::kAllButOldest);
  const TRowSet selected = Form().SelectedRows();
  ASSERT_GE(selected.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const TFileEntry& row = FileTable[selected[k]];
    WriteFile(fs::path(ui::Widen(RealFilePath(row).Utf8)), EntryFacts.Size(row), 2024, 3, 3, 3);
  }
  const auto staged = [&](const char* name, int button) {
    return [&dir, name, button](HWND box) {
      Stage(dir, name, box);
      DialogAnswer::Press(button)(box);
    };
  };
  DialogAnswer answers({staged("result-delete", IDYES), staged("result-left", IDOK)}, 150000);
  Form().DeleteToRecyleClick();
  answers.Answered();
}

}  // namespace
