// Menus built from tables of items, some with a picture beside the text.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "ui/Pictures.h"

struct TMenuItem {
  int Id;
  const wchar_t* Text;
  bool HasPicture = false;
  TPicture Picture = TPicture::Load;
};

class TMenu {
 public:
  // A drop-down or context menu of the items.
  static HMENU Popup(std::initializer_list<TMenuItem> items);
  // Appends a drop-down menu under text to a menu bar.
  static void AppendPopup(HMENU bar, const wchar_t* text, HMENU popup);

  // The menu's owner window passes WM_MEASUREITEM and WM_DRAWITEM here; true
  // when the message was about a menu item's picture.
  static bool MeasurePicture(MEASUREITEMSTRUCT& measure, const TPictures& pictures);
  static bool DrawPicture(const DRAWITEMSTRUCT& draw, const TPictures& pictures);
};
