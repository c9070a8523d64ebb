// The program's start-up: the main window, then the result window and the
// help window hidden, then the event loop until the main window closes.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "engine/ContentCache.h"
#include "ui/Help.h"
#include "ui/Result.h"
#include "ui/layer/MessageLoop.h"
#include "ui/main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES |
                                                         ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  // The title "Сверкол" is the main window's caption and every message
  // box's (ui/Maker.h).
  ui::TMainForm mainForm;
  if (!mainForm.Create(instance)) return 1;
  ui::MainForm = &mainForm;
  ui::CreateResultForm(instance);
  ui::THelpForm helpForm;
  helpForm.Create(instance);
  ui::HelpForm = &helpForm;

  ShowWindow(mainForm.Handle(), show);
  mainForm.Show();
  int code = ui::RunMessageLoop();
  // The last scan's cache file, still being written, is written to its end.
  WaitForCacheWriter();
  CoUninitialize();
  return code;
}
