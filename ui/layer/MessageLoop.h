// The window layer's message loop, for the program and its tests: each
// message goes to its window by Dispatch (Window.h).
#pragma once

#include <windows.h>

namespace ui {

// Takes, translates and dispatches one message; false on WM_QUIT (which it
// posts again, so that an outer loop ends too).
bool ProcessMessage(MSG& msg);
// Runs messages until WM_QUIT; returns its exit code.
int RunMessageLoop();
// Dispatches whatever is queued now, without waiting.
void ProcessPendingMessages();

}  // namespace ui
