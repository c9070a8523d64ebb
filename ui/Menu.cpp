#include "ui/Menu.h"

namespace {
// Menu items with a picture carry this mark and the picture's number.
constexpr ULONG_PTR kPictureMark = 0x53564B00;  // "SVK"
constexpr int kPictureMargin = 3;  // pixels at 96 DPI
bool IsPictureItem(ULONG_PTR data) { return (data & ~static_cast<ULONG_PTR>(0xFF)) == kPictureMark; }
}  // namespace

HMENU TMenu::Popup(std::initializer_list<TMenuItem> items) {
  HMENU menu = CreatePopupMenu();
  for (const TMenuItem& item : items) {
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.Id), item.Text);
    if (!item.HasPicture) continue;
    // The system draws the text; the picture is drawn by the owner window.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP | MIIM_DATA;
    info.hbmpItem = HBMMENU_CALLBACK;
    info.dwItemData = kPictureMark | static_cast<ULONG_PTR>(item.Picture);
    SetMenuItemInfoW(menu, static_cast<UINT>(item.Id), FALSE, &info);
  }
  return menu;
}

void TMenu::AppendPopup(HMENU bar, const wchar_t* text, HMENU popup) {
  AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), text);
}

bool TMenu::MeasurePicture(MEASUREITEMSTRUCT& measure, const TPictures& pictures) {
  if (measure.CtlType != ODT_MENU || !IsPictureItem(measure.itemData)) return false;
  // A few pixels either side keep the picture off the text.
  measure.itemWidth = pictures.Size() + ui::ScaleForDpi(4 * kPictureMargin, pictures.Dpi());
  measure.itemHeight = pictures.Size() + ui::ScaleForDpi(2, pictures.Dpi());
  return true;
}

bool TMenu::DrawPicture(const DRAWITEMSTRUCT& draw, const TPictures& pictures) {
  if (draw.CtlType != ODT_MENU || !IsPictureItem(draw.itemData)) return false;
  const auto picture = static_cast<TPicture>(draw.itemData & 0xFF);
  const int x = draw.rcItem.left + ui::ScaleForDpi(kPictureMargin, pictures.Dpi());
  const int y = draw.rcItem.top + (draw.rcItem.bottom - draw.rcItem.top - pictures.Size()) / 2;
  pictures.Draw(picture, draw.hDC, x, y);
  return true;
}
