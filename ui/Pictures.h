// The result window's pictures, for picture buttons and menu items: 16 x 16
// pixels at 96 DPI, drawn at the window's DPI from the 16 x 16 drawings
// below 150 % and from the 32 x 32 ones from 150 % on.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/Controls.h"

namespace ui {

enum class TPicture { Load, Save, OpenFile, OpenFolder, Remove, Delete, Count };

class TPictures {
 public:
  TPictures() = default;
  ~TPictures();
  TPictures(const TPictures&) = delete;
  TPictures& operator=(const TPictures&) = delete;

  // Loads the bitmaps from the program's resources for a DPI (again, when
  // it changes: the icons given out before are then destroyed); fuchsia is
  // see-through.
  void Load(HINSTANCE instance, UINT dpi);
  static constexpr int kSize = 16;        // at 96 DPI
  static constexpr UINT kLargeDpi = 144;  // 150 %: the 32 x 32 drawings from here
  // The pictures' side in pixels at the DPI loaded, and that DPI.
  int Size() const { return size_; }
  UINT Dpi() const { return dpi_; }
  // An icon of the picture, owned by this object.
  HICON Icon(TPicture picture) const;
  void Draw(TPicture picture, HDC dc, int x, int y) const;

 private:
  void Release();

  HIMAGELIST images_ = nullptr;
  HICON icons_[static_cast<int>(TPicture::Count)] = {};
  int size_ = kSize;
  UINT dpi_ = kDesignDpi;
};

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
