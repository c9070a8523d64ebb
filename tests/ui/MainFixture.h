// The main window's test fixture: the windows that start-up makes (the
// main window, the result window and the help window, all hidden), with the
// main window then shown, as a fresh start of the program.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/Settings.h"
#include "tests/support/TempTree.h"
#include "tests/ui/support/WindowDriver.h"
#include "ui/Help.h"
#include "ui/Result.h"
#include "ui/main.h"

// The settings file the window tests' windows keep their filters in, in
// place of the user's: one of this process's own, gone before each test.
inline platform::RealPath TestSettingsFile() {
  static const platform::RealPath path = [] {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return platform::RealPath{ui::Narrow(std::wstring(temp) + L"sverkol-test-settings-" +
                                         std::to_wstring(GetCurrentProcessId()) + L".txt")};
  }();
  return path;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SettingsFileSeam = TestSettingsFile;
    DeleteFileW(ui::Widen(TestSettingsFile().Utf8).c_str());
    HINSTANCE instance = GetModuleHandleW(nullptr);
    form = std::make_unique<ui::TMainForm>();
    ASSERT_TRUE(form->Create(instance, /*quitOnClose=*/false));
    ui::MainForm = form.get();
    if (!ui::ResultFormHandle()) ui::CreateResultForm(instance);
    help = std::make_unique<ui::THelpForm>();
    ASSERT_TRUE(help->Create(instance));
    ui::HelpForm = help.get();
    form->Show();
    uitest::Pump(50);
  }
  void TearDown() override {
    form.reset();
    help.reset();
    uitest::Pump(20);
    DeleteFileW(ui::Widen(TestSettingsFile().Utf8).c_str());
  }

  // Runs the messages until the scan's end has been applied.
  bool WaitForIdle(DWORD timeoutMs = 60000) {
    return uitest::PumpUntil([&] { return !form->Scanning(); }, timeoutMs);
  }

  std::unique_ptr<ui::TMainForm> form;
  std::unique_ptr<ui::THelpForm> help;
};
