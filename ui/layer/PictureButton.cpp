#include "ui/layer/PictureButton.h"

#include <commctrl.h>

namespace ui {

bool TPictureButton::Create(TWindow& form, int left, int top, int width, int height,
                            HICON picture) {
  if (!CreateIn(form, WC_BUTTONW, BS_PUSHBUTTON | BS_ICON, 0, left, top, width, height, ""))
    return false;
  SetWindowSubclass(handle_, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  SetPicture(picture);
  return true;
}

LRESULT CALLBACK TPictureButton::SubclassProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, SubclassProc, 1);
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  return reinterpret_cast<TPictureButton*>(self)->OnMessage(message, wParam, lParam);
}

bool TPictureButton::Inside(LPARAM point) const {
  RECT client{};
  GetClientRect(handle_, &client);
  const POINT at{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
  return PtInRect(&client, at) != FALSE;
}

// The button's own mouse handling takes the focus on the press; this one
// pushes the button in and clicks it on the release over it, as a push
// button does, but leaves the focus where it is.
LRESULT TPictureButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      pressed_ = true;
      SetCapture(handle_);
      SendMessageW(handle_, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      if (pressed_) SendMessageW(handle_, BM_SETSTATE, Inside(lParam) ? TRUE : FALSE, 0);
      return 0;
    case WM_LBUTTONUP: {
      if (!pressed_) return 0;
      const bool click = Inside(lParam);
      pressed_ = false;
      ReleaseCapture();
      SendMessageW(handle_, BM_SETSTATE, FALSE, 0);
      if (click)
        SendMessageW(GetParent(handle_), WM_COMMAND, MAKEWPARAM(Id(), BN_CLICKED),
                     reinterpret_cast<LPARAM>(handle_));
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (pressed_) {
        pressed_ = false;
        SendMessageW(handle_, BM_SETSTATE, FALSE, 0);
      }
      return 0;
    case WM_SETFOCUS:
      // Should the focus come here some other way, it goes back.
      if (wParam && IsWindow(reinterpret_cast<HWND>(wParam)))
        ::SetFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    default:
      return DefSubclassProc(handle_, message, wParam, lParam);
  }
}

void TPictureButton::SetPicture(HICON picture) {
  if (handle_) SendMessageW(handle_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture));
}

void TPictureButton::Click() {
  if (Enabled())
    SendMessageW(GetParent(handle_), WM_COMMAND, MAKEWPARAM(Id(), BN_CLICKED),
                 reinterpret_cast<LPARAM>(handle_));
}

}  // namespace ui
