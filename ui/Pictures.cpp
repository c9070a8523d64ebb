#include "ui/Pictures.h"

#include "ui/ResultPictures.h"

namespace ui {

namespace {
constexpr COLORREF kSeeThrough = RGB(255, 0, 255);
constexpr int kResources[] = {IDB_RESULT_LOAD,       IDB_RESULT_SAVE,   IDB_RESULT_OPENFILE,
                              IDB_RESULT_OPENFOLDER, IDB_RESULT_REMOVE, IDB_RESULT_DELETE};
static_assert(sizeof kResources / sizeof kResources[0] == static_cast<int>(TPicture::Count));
static_assert(IDB_RESULT_LOAD_LARGE == IDB_RESULT_LOAD + IDB_RESULT_LARGE &&
              IDB_RESULT_DELETE_LARGE == IDB_RESULT_DELETE + IDB_RESULT_LARGE);
constexpr int kLargeSize = 32;

// The bitmap at size x size pixels: the drawing itself when it has that
// size, else stretched pixel by pixel (no blending, which would tint the
// edges with the see-through fuchsia).
HBITMAP Sized(HBITMAP drawing, int drawn, int size) {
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
    icons_[i] = ImageList_GetIcon(images_, i, ILD_TRANSPARENT);
  }
}

HICON TPictures::Icon(TPicture picture) const { return icons_[static_cast<int>(picture)]; }

void TPictures::Draw(TPicture picture, HDC dc, int x, int y) const {
  ImageList_Draw(images_, static_cast<int>(picture), dc, x, y, ILD_TRANSPARENT);
}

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
