// The result window, as the main window and the start-up see it.
#pragma once

#include <windows.h>

// Made once at start-up, hidden, and kept for the whole run.
void CreateResultForm(HINSTANCE instance);
// Shows the result window modally; returns when it is closed.
void ShowResultFormModal(HWND owner);
// The result window's handle (nullptr before CreateResultForm).
HWND ResultFormHandle();
