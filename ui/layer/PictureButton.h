// The tool bar's button of the window layer.
#pragma once

#include <windows.h>

#include "ui/layer/Controls.h"

namespace ui {

// A picture button: a push button that shows one picture and no text. As
// the buttons of a tool bar, it never takes the keyboard focus (by the
// mouse or by Tab): the control that had it keeps it through the click.
class TPictureButton : public TButton {
 public:
  bool Create(TWindow& form, int left, int top, int width, int height, HICON picture);
  void SetPicture(HICON picture);
  // As the user's click: nothing when the button is disabled.
  void Click();

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool Inside(LPARAM point) const;
  bool pressed_ = false;  // the left button went down on it and is held
};

}  // namespace ui
