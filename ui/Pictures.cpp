#include "ui/Pictures.h"

#include "ui/ResultPictures.h"

namespace {
constexpr COLORREF kSeeThrough = RGB(255, 0, 255);
constexpr int kResources[] = {IDB_RESULT_LOAD,       IDB_RESULT_SAVE,   IDB_RESULT_OPENFILE,
                              IDB_RESULT_OPENFOLDER, IDB_RESULT_REMOVE, IDB_RESULT_DELETE};
static_assert(sizeof kResources / sizeof kResources[0] == static_cast<int>(TPicture::Count));
}  // namespace

TPictures::~TPictures() {
  for (HICON icon : icons_)
    if (icon) DestroyIcon(icon);
  if (images_) ImageList_Destroy(images_);
}

void TPictures::Load(HINSTANCE instance) {
  if (images_) return;
  images_ = ImageList_Create(kSize, kSize, ILC_COLOR24 | ILC_MASK, 6, 0);
  for (int i = 0; i < static_cast<int>(TPicture::Count); ++i) {
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(kResources[i]),
                                                     IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ImageList_AddMasked(images_, bitmap, kSeeThrough);
    if (bitmap) DeleteObject(bitmap);
    icons_[i] = ImageList_GetIcon(images_, i, ILD_TRANSPARENT);
  }
}

HICON TPictures::Icon(TPicture picture) const { return icons_[static_cast<int>(picture)]; }

void TPictures::Draw(TPicture picture, HDC dc, int x, int y) const {
  ImageList_Draw(images_, static_cast<int>(picture), dc, x, y, ILD_TRANSPARENT);
}

bool TPictureButton::Create(ui::TWindow& form, int left, int top, int width, int height,
                            HICON picture) {
  if (!CreateIn(form, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, 0, left, top, width,
                height, ""))
    return false;
  SendMessageW(handle_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture));
  return true;
}

void TPictureButton::Click() {
  if (Enabled()) SendMessageW(handle_, BM_CLICK, 0, 0);
}
