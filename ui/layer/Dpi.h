// The window layer's DPI.
#pragma once

#include <windows.h>

namespace ui {

// DPI. Every figure the forms and controls are given (places, sizes, font
// heights, column widths, row heights, margins) is in pixels at 96 DPI, as
// the layout tables are. The layer turns each into pixels at the window's
// DPI with ScaleForDpi, the one rounding rule: value x dpi / 96 rounded to
// the nearest pixel, halves away from zero (MulDiv's). At 96 DPI every
// figure stays as given. The program is per-monitor DPI aware (its
// manifest): a window moved to a display of another DPI gets WM_DPICHANGED
// and the layer lays it out again at the new DPI.
inline constexpr UINT kDesignDpi = 96;
int ScaleForDpi(int value, UINT dpi);
// The system's DPI (the primary display's); 96 where it can't be asked.
UINT SystemDpi();
// The DPI of the display the window is on (GetDpiForWindow, Windows 10
// 1607 and later), else the system's.
UINT WindowDpi(HWND hwnd);
// Makes a client rectangle (no menu) the outer rectangle of a window of
// the styles at a DPI (AdjustWindowRectExForDpi where the system has it,
// else AdjustWindowRectEx).
void AdjustWindowRectForDpi(RECT& r, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace ui
