// The main window's test fixture: the windows that start-up makes (the
// main window, the result window and the help window, all hidden), with the
// main window then shown, as a fresh start of the program.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/TempTree.h"
#include "tests/ui/support/WindowDriver.h"
#include "ui/Help.h"
#include "ui/Result.h"
#include "ui/main.h"

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  }

  // Runs the messages until the scan's end has been applied.
  bool WaitForIdle(DWORD timeoutMs = 60000) {
    return uitest::PumpUntil([&] { return !form->Scanning(); }, timeoutMs);
  }

  std::unique_ptr<ui::TMainForm> form;
  std::unique_ptr<ui::THelpForm> help;
};
