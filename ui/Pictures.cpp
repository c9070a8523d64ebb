/*
 * Holds the result window's pictures as a masked image list and an icon made from each of its
 * images. Load chooses the small or large drawings, has Sized fit them to the DPI and fills both
 * stores; Release empties them before a reload and at the end. A picture's enum value is its index
 * in the resource table, the image list and the icon array, so their order must agree.
 */
#include "ui/Pictures.h"

#include "ui/ResultPictures.h"

namespace ui {

namespace {
constexpr COLORREF kSeeThrough = RGB(255, 0, 255);
constexpr int kResources[] = {IDB_RESULT_LOAD,       IDB_RESULT_SAVE,   IDB_RESULT_OPENFILE,
                              IDB_RESULT_OPENFOLDER, IDB_RESULT_REMOVE, IDB_RESULT_DELETE};
static_assert(sizeof kResources / sizeof kResources[0] == static_cast<int>(TPicture::Count));
// Load finds a large drawing by adding IDB_RESULT_LARGE to the small one's number.
static_assert(IDB_RESULT_LOAD_LARGE == IDB_RESULT_LOAD + IDB_RESULT_LARGE &&
              IDB_RESULT_DELETE_LARGE == IDB_RESULT_DELETE + IDB_RESULT_LARGE);
constexpr int kLargeSize = 32;

// The bitmap at size x size pixels: the drawing itself when it has that
// size, else stretched pixel by pixel (no blending, which would tint the
// edges with the see-through fuchsia).
HBITMAP Sized(HBITMAP drawing, int drawn, int size) {
  // Sized takes over the drawing: it returns that same handle, or deletes it and returns a new
  // one, so the caller frees just the result.
  if (!drawing || drawn == size) return drawing;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP sized = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldFrom = SelectObject(from, drawing);
  HGDIOBJ oldTo = SelectObject(to, sized);
  SetStretchBltMode(to, COLORONCOLOR);
  StretchBlt(to, 0, 0, size, size, from, 0, 0, drawn, drawn, SRCCOPY);
  // A bitmap still selected into a device context can't be deleted, so both come out first.
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  DeleteObject(drawing);
  return sized;
}
}  // namespace

TPictures::~TPictures() { Release(); }

void TPictures::Release() {
  for (HICON& icon : icons_) {
    if (icon) DestroyIcon(icon);
    icon = nullptr;
  }
  if (images_) ImageList_Destroy(images_);
  images_ = nullptr;
}

void TPictures::Load(HINSTANCE instance, UINT dpi) {
  if (images_ && dpi == dpi_) return;
  Release();
  dpi_ = dpi;
  size_ = ScaleForDpi(kSize, dpi);
  // At 120 DPI the side is 20, stretched from 16; at 144 it is 24, shrunk from 32; at 192 the
  // large drawing fits as it is.
  const bool large = dpi >= kLargeDpi;
  const int drawn = large ? kLargeSize : kSize;
  images_ = ImageList_Create(size_, size_, ILC_COLOR24 | ILC_MASK, 6, 0);
  for (int i = 0; i < static_cast<int>(TPicture::Count); ++i) {
    const int resource = kResources[i] + (large ? IDB_RESULT_LARGE : 0);
    HBITMAP bitmap = Sized(static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(resource),
                                                           IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)),
                           drawn, size_);
    ImageList_AddMasked(images_, bitmap, kSeeThrough);
    if (bitmap) DeleteObject(bitmap);
    // The icon is a separate object, so Release destroys it apart from the list.
    icons_[i] = ImageList_GetIcon(images_, i, ILD_TRANSPARENT);
  }
}

HICON TPictures::Icon(TPicture picture) const { return icons_[static_cast<int>(picture)]; }

void TPictures::Draw(TPicture picture, HDC dc, int x, int y) const {
  ImageList_Draw(images_, static_cast<int>(picture), dc, x, y, ILD_TRANSPARENT);
}

}  // namespace ui
