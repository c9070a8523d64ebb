// The controls: one small class per kind, each holding its HWND, made at
// its left, top, width and height (relative to its parent, in pixels at 96
// DPI like every figure given to the layer: the control scales them to its
// form's DPI, and again when the form's DPI changes), in the forms' font
// unless told otherwise. What the controls report (Bounds, Width, ...) and
// what SetBounds takes are the window system's own pixels at the form's
// DPI.
//
// How to use it: declare the controls as members of a ui::TWindow (see
// Window.h) named as their roles, create them in tab order in the form's
// Create, and bind their events to the form's handlers there:
//   StartButton.Create(*this, 466, 167, 158, 25, "Начать сканирование");
//   StartButton.SetEnabled(false);
//   Bind(StartButton.OnClick, &TMainForm::StartButtonClick);
//   Group.Create(*this, 465, 75, 160, 86, "Признаки");
//   CheckBox1.Create(Group, 7, 18, 108, 17, "Одинаковое имя", true);  // inside the group
// Texts are UTF-8 (SetText/Text) or UTF-16 (SetTextW/TextW). The form hands
// each control the WM_COMMAND and WM_NOTIFY it sends (also from inside a
// group box), and the control raises its events from them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <string_view>

#include "ui/layer/Window.h"

namespace ui {

class TGroupBox;

class TControl {
 public:
  TControl() = default;
  // A control goes before its form. Its window may outlive the object
  // (the form's members go before the form's window): it no longer finds
  // the object, nor does the form.
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  HWND Handle() const { return handle_; }
  int Id() const { return id_; }
  // The control that owns hwnd (made by this layer), or nullptr.
  static TControl* FromHandle(HWND hwnd);

  std::string Text() const;  // UTF-8
  std::wstring TextW() const;
  virtual void SetText(std::string_view utf8);
  virtual void SetTextW(const std::wstring& text);

  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  void SetFocus();

  // Position and size relative to the parent's client area, in pixels at
  // the form's DPI.
  RECT Bounds() const;
  int Left() const { return Bounds().left; }
  int Top() const { return Bounds().top; }
  int Width() const;
  int Height() const;
  // Places the control (pixels at the form's DPI, as Bounds gives them):
  // for what a form places itself at run time, which it places again in
  // its FormDpiChanged or on WM_SIZE.
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left);
  // The place and size the control was made with, in pixels at 96 DPI.
  const RECT& DesignBounds() const { return design_; }

  HFONT Font() const { return font_; }
  const TFontSpec& FontSpec() const { return fontSpec_; }
  // The font (its height in pixels at 96 DPI), made for the form's DPI.
  void SetFont(const TFontSpec& spec);
  // The text colour (labels and check boxes); CLR_INVALID: the system's.
  COLORREF TextColor() const { return textColor_; }
  void SetTextColor(COLORREF color);

  // A free number, as the Tag of the designer's components.
  int Tag = 0;

  // A context menu asked for on the control, at a point of the screen
  // (from the keyboard: ContextMenuPoint).
  TEvent<POINT> OnContextMenu;

 protected:
  // Creates the control as a child of parent (a form or a group box).
  bool CreateControl(TWindow& form, HWND parent, const wchar_t* className, DWORD style,
                     DWORD exStyle, int left, int top, int width, int height,
                     std::string_view text);
  bool CreateIn(TWindow& form, const wchar_t* className, DWORD style, DWORD exStyle,
                int left, int top, int width, int height, std::string_view text) {
    return CreateControl(form, form.Handle(), className, style, exStyle, left, top, width,
                         height, text);
  }
  bool CreateIn(TGroupBox& group, const wchar_t* className, DWORD style, DWORD exStyle,
                int left, int top, int width, int height, std::string_view text);

  friend class TWindow;
  // What the form hands on: the notification code of the control's
  // WM_COMMAND, its WM_NOTIFY, its WM_CONTEXTMENU's point. Each kind raises
  // its events from them; NotHandled: the form's default procedure gets
  // the message.
  virtual TMessageResult Command(WORD code) {
    (void)code;
    return NotHandled;
  }
  virtual TMessageResult Notify(NMHDR& header) {
    (void)header;
    return NotHandled;
  }
  TMessageResult ContextMenu(LPARAM point);
  // Where a context menu asked for from the keyboard opens, in screen
  // coordinates: by the control's top left corner.
  virtual POINT ContextMenuPoint() const;

  // Places the control and sets its font again for the form's new DPI
  // (ChangeDpi); a kind with more figures (item heights, column widths)
  // scales those too.
  virtual void ApplyDpi(UINT oldDpi, UINT newDpi);
  // After the font changed.
  virtual void FontChanged() {}
  int Scale(int value) const { return form_ ? form_->Scale(value) : value; }

  HWND handle_ = nullptr;
  TWindow* form_ = nullptr;
  RECT design_ = {};  // left, top, right, bottom at 96 DPI
  TFontSpec fontSpec_;
  int id_ = 0;
  HFONT font_ = nullptr;
  COLORREF textColor_ = CLR_INVALID;
};

class TGroupBox : public TControl {
 public:
  bool Create(TWindow& form, int left, int top, int width, int height, std::string_view text);
  TWindow& Form() const { return *form_; }
};

class TButton : public TControl {
 public:
  bool Create(TWindow& form, int left, int top, int width, int height, std::string_view text);
  // As the user's click: nothing when the button is disabled.
  void Click();

  TEvent<> OnClick;

 protected:
  TMessageResult Command(WORD code) override;
};

class TCheckBox : public TControl {
 public:
  bool Create(TWindow& form, int left, int top, int width, int height, std::string_view text,
              bool checked);
  bool Create(TGroupBox& group, int left, int top, int width, int height,
              std::string_view text, bool checked);
  bool Checked() const;
  void SetChecked(bool checked);
  void Click();

  TEvent<> OnClick;  // after the box has changed its check

 private:
  TMessageResult Command(WORD code) override;
  bool Made(bool created, bool checked);
};

// A static text. With autoSize on, it takes the size of its text in its
// font each time the text or the font changes (left and top stay); with it
// off, it keeps its size but grows to its text where the text would be cut.
class TLabel : public TControl {
 public:
  bool Create(TWindow& form, int left, int top, int width, int height, std::string_view text,
              bool autoSize = false);
  bool AutoSize() const { return autoSize_; }
  void SetText(std::string_view utf8) override;
  void SetTextW(const std::wstring& text) override;
  void SetBold(bool bold);
  // On: an "&" in the text underlines the letter after it, which with Alt
  // takes the focus to the next control in the tab order (the one the
  // label names). Off (as made): the text is shown as it is.
  void SetMnemonic(bool on);
  // On (a label of a set size): the text is broken into lines at its
  // width, which it keeps, and the label grows down where its lines need.
  void SetWordWrap(bool on);

 private:
  void FontChanged() override { FitText(); }
  void FitText();
  bool autoSize_ = false;
  bool mnemonic_ = false;
  bool wordWrap_ = false;
};

// A list box of UTF-16 strings, kept in the order the caller inserts them.
class TListBox : public TControl {
 public:
  bool Create(TWindow& form, int left, int top, int width, int height, int itemHeight);
  int Count() const;
  std::wstring Item(int index) const;
  void Insert(int index, const std::wstring& text);  // index -1: at the end
  void Delete(int index);
  void Clear();
  int ItemIndex() const;  // -1: none selected
  void SetItemIndex(int index);
  int ItemHeight() const;

  TEvent<> OnSelectionChange;  // the user selected another item

 private:
  TMessageResult Command(WORD code) override;
  void ApplyDpi(UINT oldDpi, UINT newDpi) override;
  int itemHeight_ = 0;  // at 96 DPI
};

// A read-only multi-line text box with a vertical scroll bar.
class TMemo : public TControl {
 public:
  bool Create(TWindow& form, int left, int top, int width, int height);
};

// A one-line text box. Enter in it raises OnEnter (the window's dialog
// keys leave Enter to it).
class TEdit : public TControl {
 public:
  bool Create(TWindow& form, int left, int top, int width, int height);
  // The grey hint the box shows while it is empty.
  void SetCueText(const std::wstring& text);
  void SelectAll();
  // The caret after the last character, the text scrolled to show it.
  void ShowEnd();

  TEvent<> OnEnter;
};

// A tree view. Items carry one pointer-sized value each.
class TTreeView : public TControl {
 public:
  // style: extra TVS_* flags.
  bool Create(TWindow& form, int left, int top, int width, int height, DWORD style);
  // after: the sibling it goes after (TVI_LAST: at the end, TVI_FIRST:
  // first). An image of I_IMAGECALLBACK is asked of OnImage as the item is
  // first drawn.
  HTREEITEM Add(HTREEITEM parent, const std::wstring& text, int image, int selectedImage,
                LPARAM data, bool hasChildren, HTREEITEM after = TVI_LAST);
  // What an item holds, asked at once: its value, whether its branch is
  // open and whether it shows a button to open it. Item nullptr: none.
  struct TItemFacts {
    HTREEITEM Item = nullptr;
    LPARAM Data = 0;
    bool Expanded = false;
    bool HasChildren = false;
  };
  TItemFacts Facts(HTREEITEM item) const;
  void SetHasChildren(HTREEITEM item, bool hasChildren);
  LPARAM Data(HTREEITEM item) const;
  std::wstring ItemText(HTREEITEM item) const;
  HTREEITEM Root() const;
  HTREEITEM FirstChild(HTREEITEM item) const;
  HTREEITEM NextSibling(HTREEITEM item) const;
  HTREEITEM Parent(HTREEITEM item) const;
  HTREEITEM Selected() const;
  void Select(HTREEITEM item);
  void Expand(HTREEITEM item);
  bool Expanded(HTREEITEM item) const;
  // Whether the item's branch has been open: Expand then raises no
  // OnExpanding (the user's opening does).
  bool ExpandedOnce(HTREEITEM item) const;
  void SetImageList(HIMAGELIST images);
  void SetIndent(int indent);  // pixels at 96 DPI
  void Clear();
  // A right click selects the item whose row it falls on, before the
  // tree's own handling of the click.
  void SetRightClickSelect(bool on);
  bool RightClickSelect() const { return rightClickSelect_; }

  // An item's branch is about to open (the user's every time, Expand's the
  // first time only), before its children are shown; a handler's result
  // TRUE keeps it closed.
  TEvent<HTREEITEM> OnExpanding;
  // Another item is selected (nullptr: none).
  TEvent<HTREEITEM> OnSelectionChange;
  // An item is being deleted (with the tree too): its value.
  TEvent<LPARAM> OnDeleteItem;
  // A key pressed in the tree, before the tree's own handling of it.
  TEvent<WORD> OnKeyDown;
  // The image index of an item added with I_IMAGECALLBACK (its value; true:
  // as the selected item), asked once, as it is first drawn.
  TEvent<LPARAM, bool> OnImage;
  // Deletes the item and its children.
  void Delete(HTREEITEM item);
  // Removes the item's children.
  void ForgetChildren(HTREEITEM item);

 private:
  TMessageResult Notify(NMHDR& header) override;
  void ApplyDpi(UINT oldDpi, UINT newDpi) override;
  bool rightClickSelect_ = false;
  int indent_ = 0;  // at 96 DPI; 0: the tree's own
};

}  // namespace ui
