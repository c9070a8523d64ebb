#include "ui/layer/Menu.h"

namespace ui {

namespace {
constexpr int kPictureMargin = 3;  // pixels at 96 DPI
}  // namespace

void TMenu::Begin(TWindow& form, HMENU handle, const TMenuPictures* pictures) {
  handle_ = handle;
  form_ = &form;
  pictures_ = pictures;
  form.AddMenu(this);
}

TMenuItem& TMenu::Add(int id, const wchar_t* text, std::optional<int> picture) {
  items_.push_back(std::make_unique<TMenuItem>());
  TMenuItem& item = *items_.back();
  item.id_ = id;
  item.picture_ = picture;
  AppendMenuW(handle_, MF_STRING, static_cast<UINT_PTR>(id), text);
  if (picture && pictures_) {
    // The system draws the text; the picture is drawn by the owner window,
    // which hands the item's data (the item) back to this menu.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP | MIIM_DATA;
    info.hbmpItem = HBMMENU_CALLBACK;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&item);
    SetMenuItemInfoW(handle_, static_cast<UINT>(id), FALSE, &info);
  }
  return item;
}

void TMenu::CreateBar(TWindow& form, std::initializer_list<TDropDown> dropDowns) {
  Begin(form, CreateMenu(), nullptr);
  for (const TDropDown& dropDown : dropDowns) {
    AppendMenuW(handle_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(dropDown.Menu->Handle()),
                dropDown.Text);
    dropDowns_.push_back(dropDown.Menu);
  }
  // The bar reports its items by position (WM_MENUCOMMAND), so that
  // WM_COMMAND stays the controls'.
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_STYLE | MIM_APPLYTOSUBMENUS;
  info.dwStyle = MNS_NOTIFYBYPOS;
  SetMenuInfo(handle_, &info);
  SetMenu(form.Handle(), handle_);
}

void TMenu::AppendSubmenu(const wchar_t* text, TMenu& submenu) {
  AppendMenuW(handle_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu.Handle()), text);
  dropDowns_.push_back(&submenu);
}

TMenuItem* TMenu::Find(int id) const {
  for (const auto& item : items_)
    if (item->Id() == id) return item.get();
  for (const TMenu* dropDown : dropDowns_)
    if (TMenuItem* item = dropDown->Find(id)) return item;
  return nullptr;
}

TMessageResult TMenu::Choose(int position) const {
  const UINT id = GetMenuItemID(handle_, position);
  if (id == static_cast<UINT>(-1)) return NotHandled;  // a drop-down's title
  for (const auto& item : items_)
    if (static_cast<UINT>(item->Id()) == id) return item->OnClick.Raise();
  return NotHandled;
}

void TMenu::Popup(POINT screen) const {
  const int command = static_cast<int>(
      TrackPopupMenu(handle_, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                     screen.x, screen.y, 0, form_->Handle(), nullptr));
  if (command == 0) return;
  if (TMenuItem* item = Find(command)) item->Click();
}

const TMenuItem* TMenu::PictureItem(ULONG_PTR data) const {
  for (const auto& item : items_)
    if (reinterpret_cast<ULONG_PTR>(item.get()) == data && item->picture_) return item.get();
  return nullptr;
}

bool TMenu::MeasureItem(MEASUREITEMSTRUCT& measure) const {
  if (measure.CtlType != ODT_MENU || !pictures_ || !PictureItem(measure.itemData)) return false;
  // A few pixels either side keep the picture off the text.
  measure.itemWidth = pictures_->Size() + ScaleForDpi(4 * kPictureMargin, pictures_->Dpi());
  measure.itemHeight = pictures_->Size() + ScaleForDpi(2, pictures_->Dpi());
  return true;
}

bool TMenu::DrawItem(const DRAWITEMSTRUCT& draw) const {
  if (draw.CtlType != ODT_MENU || !pictures_) return false;
  const TMenuItem* item = PictureItem(draw.itemData);
  if (!item) return false;
  const int x = draw.rcItem.left + ScaleForDpi(kPictureMargin, pictures_->Dpi());
  const int y = draw.rcItem.top + (draw.rcItem.bottom - draw.rcItem.top - pictures_->Size()) / 2;
  pictures_->DrawPicture(*item->picture_, draw.hDC, x, y);
  return true;
}

}  // namespace ui
