// The result window's pictures, for picture buttons and menu items: 16 x 16
// pixels at 96 DPI, drawn at the window's DPI from the 16 x 16 drawings
// below 150 % and from the 32 x 32 ones from 150 % on.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/layer/Controls.h"
#include "ui/layer/Menu.h"

namespace ui {

enum class TPicture { Load, Save, OpenFile, OpenFolder, Remove, Delete, Count };
// The picture's number for a menu item.
constexpr int MenuPicture(TPicture picture) { return static_cast<int>(picture); }

class TPictures final : public TMenuPictures {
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
  int Size() const override { return size_; }
  UINT Dpi() const override { return dpi_; }
  // An icon of the picture, owned by this object.
  HICON Icon(TPicture picture) const;
  void Draw(TPicture picture, HDC dc, int x, int y) const;
  void DrawPicture(int picture, HDC dc, int x, int y) const override {
    Draw(static_cast<TPicture>(picture), dc, x, y);
  }

 private:
  void Release();

  HIMAGELIST images_ = nullptr;
  HICON icons_[static_cast<int>(TPicture::Count)] = {};
  int size_ = kSize;
  UINT dpi_ = kDesignDpi;
};

}  // namespace ui
