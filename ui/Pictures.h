// The result window's 16 x 16 pictures, for picture buttons and menu items.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/Controls.h"

enum class TPicture { Load, Save, OpenFile, OpenFolder, Remove, Delete, Count };

class TPictures {
 public:
  TPictures() = default;
  ~TPictures();
  TPictures(const TPictures&) = delete;
  TPictures& operator=(const TPictures&) = delete;

  // Loads the bitmaps from the program's resources; fuchsia is see-through.
  void Load(HINSTANCE instance);
  static constexpr int kSize = 16;
  // An icon of the picture, owned by this object.
  HICON Icon(TPicture picture) const;
  void Draw(TPicture picture, HDC dc, int x, int y) const;

 private:
  HIMAGELIST images_ = nullptr;
  HICON icons_[static_cast<int>(TPicture::Count)] = {};
};

// A picture button: a push button that shows one picture and no text.
class TPictureButton : public ui::TControl {
 public:
  bool Create(ui::TWindow& form, int left, int top, int width, int height, HICON picture);
  // As the user's click: nothing when the button is disabled.
  void Click();
};
