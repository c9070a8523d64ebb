#include "ui/layer/MessageLoop.h"

#include "ui/layer/Window.h"

namespace ui {

bool ProcessMessage(MSG& msg) {
  BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  Dispatch(msg);
  return true;
}

int RunMessageLoop() {
  MSG msg = {};
  while (ProcessMessage(msg)) {
  }
  // ProcessMessage posted WM_QUIT again; take it so it ends nothing else.
  PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  return static_cast<int>(msg.wParam);
}

void ProcessPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    Dispatch(msg);
  }
}

}  // namespace ui
