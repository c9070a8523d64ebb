// Menus: a menu bar and drop-down or context menus, each made from a table
// of items (command id, text, handler, maybe a picture beside the text).
// The form that owns a menu hands it the choices made in it and the
// drawing of its pictures (by number, from a picture set the form keeps);
// each item raises its own click event.
//   FileMenu.Create(*this, &pictures_, {
//       {kOpen, L"&Открыть", &TNotesForm::OpenClick, 0},  // picture 0 of pictures_
//       {kClose, L"&Закрыть", &TNotesForm::CloseClick}});
//   MainMenu.CreateBar(*this, {{L"&Файл", &FileMenu}});
// The menus live as long as their form.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "ui/layer/Window.h"

namespace ui {

// What draws the pictures of menu items, numbered from 0: square, of one
// side in pixels at the DPI they were made for.
class TMenuPictures {
 public:
  virtual int Size() const = 0;
  virtual UINT Dpi() const = 0;
  virtual void DrawPicture(int picture, HDC dc, int x, int y) const = 0;

 protected:
  ~TMenuPictures() = default;
};

class TMenuItem {
 public:
  int Id() const { return id_; }
  // As the user's choice of the item.
  void Click() { OnClick.Raise(); }

  TEvent<> OnClick;

 private:
  friend class TMenu;
  int id_ = 0;
  std::optional<int> picture_;
};

class TMenu {
 public:
  // An item; an entry with no text is a separator line.
  template <class TForm>
  struct TEntry {
    int Id;
    const wchar_t* Text;
    void (TForm::*Handler)();
    std::optional<int> Picture = std::nullopt;
  };
  template <class TForm>
  static TEntry<TForm> Separator() {
    return {0, nullptr, nullptr};
  }
  struct TDropDown {
    const wchar_t* Text;
    TMenu* Menu;
  };

  TMenu() = default;
  TMenu(const TMenu&) = delete;
  TMenu& operator=(const TMenu&) = delete;

  // A drop-down or context menu of form with the items in order, each
  // item's click bound to its handler; the pictures drawn from pictures
  // (which the form keeps).
  template <class TForm>
  void Create(TForm& form, const TMenuPictures* pictures,
              std::initializer_list<TEntry<TForm>> entries) {
    Begin(form, CreatePopupMenu(), pictures);
    for (const TEntry<TForm>& entry : entries) {
      if (entry.Text == nullptr)
        AppendMenuW(handle_, MF_SEPARATOR, 0, nullptr);
      else
        Add(entry.Id, entry.Text, entry.Picture).OnClick.Bind(&form, entry.Handler);
    }
  }
  // Appends a drop-down or context menu as a submenu under its title; its
  // items are found and chosen as this menu's own.
  void AppendSubmenu(const wchar_t* text, TMenu& submenu);
  // The form's menu bar with the drop-downs under their titles.
  void CreateBar(TWindow& form, std::initializer_list<TDropDown> dropDowns);

  HMENU Handle() const { return handle_; }
  // The item with the command id, in this menu or its drop-downs; nullptr
  // when there is none.
  TMenuItem* Find(int id) const;
  // Opens the menu as a context menu at a point of the screen and raises
  // the click of the item chosen in it, if any.
  void Popup(POINT screen) const;

 private:
  friend class TWindow;
  void Begin(TWindow& form, HMENU handle, const TMenuPictures* pictures);
  TMenuItem& Add(int id, const wchar_t* text, std::optional<int> picture);
  // What the form hands on: the choice of the item at a position of this
  // menu (WM_MENUCOMMAND), the size and drawing of an item's picture
  // (false: no item of this menu).
  TMessageResult Choose(int position) const;
  bool MeasureItem(MEASUREITEMSTRUCT& measure) const;
  bool DrawItem(const DRAWITEMSTRUCT& draw) const;
  // The item with a picture whose item data this is, or nullptr.
  const TMenuItem* PictureItem(ULONG_PTR data) const;

  HMENU handle_ = nullptr;
  TWindow* form_ = nullptr;
  const TMenuPictures* pictures_ = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> items_;
  std::vector<TMenu*> dropDowns_;
};

}  // namespace ui
