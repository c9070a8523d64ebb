// The window layer: a base class for our top-level windows; the texts,
// DPI, fonts and message loop they share are in Text.h, Dpi.h, Fonts.h and
// MessageLoop.h beside it.
//
// How to use it:
//   class TMyForm : public ui::TWindow {
//    public:
//     bool Create(HINSTANCE instance) {
//       ui::TFormParams p;
//       p.Caption = "Заголовок";           // UTF-8
//       p.Width = 400; p.Height = 300;      // outer size (p.ClientSize for the client
//                                           // area), pixels at 96 DPI like every figure
//       if (!CreateForm(instance, p)) return false;
//       OkButton.Create(*this, 8, 8, 75, 25, "OK");  // controls: Controls.h
//       // The layout's handlers: an event of a control or of the form, and
//       // the member function it calls.
//       Bind(OkButton.OnClick, &TMyForm::OkButtonClick);
//       Bind(OnResize, &TMyForm::FormResize);
//       return true;
//     }
//     ui::TButton OkButton;
//     void OkButtonClick() { ModalResult(ui::kMrOk); }
//     void FormResize();
//   };
// The window procedure finds the object (stored once, at WM_NCCREATE) and
// hands WM_COMMAND, WM_NOTIFY and WM_CONTEXTMENU to the control object that
// sent them (menu choices to the menu item, Menu.h); the control raises
// its own event (a click, a selection change, a double click ...), which
// calls the handler bound to it. The form's own events (shown, resized,
// closed, destroyed) are raised the same way. A handler that returns
// nothing has handled its message; one that returns TMessageResult may
// answer NotHandled, and the message goes on to DefWindowProc, as do the
// messages nothing is bound to. Controls are created in tab order. Labels
// and check boxes take the form's background colour. ShowModal runs a
// nested loop until a handler calls ModalResult or the window is closed
// (kMrCancel). Every function here runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/layer/Dpi.h"
#include "ui/layer/Fonts.h"
#include "ui/layer/Text.h"

namespace ui {

// What a handler answers for a message: the message's result, or
// NotHandled, and the message goes on to the default window procedure.
using TMessageResult = std::optional<LRESULT>;
inline constexpr std::nullopt_t NotHandled = std::nullopt;

// An event that a control or a form raises, bound to one handler (a member
// function of the form, or any function).
template <class... Args>
class TEvent {
 public:
  using Handler = std::function<TMessageResult(Args...)>;

  // A handler that returns nothing has handled the event (result 0).
  template <class T>
  void Bind(T* self, void (T::*member)(Args...)) {
    handler_ = [self, member](Args... args) -> TMessageResult {
      (self->*member)(args...);
      return LRESULT{0};
    };
  }
  template <class T>
  void Bind(T* self, TMessageResult (T::*member)(Args...)) {
    handler_ = [self, member](Args... args) { return (self->*member)(args...); };
  }
  void Bind(Handler handler) { handler_ = std::move(handler); }
  void Unbind() { handler_ = nullptr; }
  bool Bound() const { return static_cast<bool>(handler_); }

  // Calls the handler; NotHandled when none is bound.
  TMessageResult Raise(Args... args) const {
    if (!handler_) return NotHandled;
    Handler handler = handler_;  // the handler may bind another one
    return handler(args...);
  }

 private:
  Handler handler_;
};

// The program's icon (resource 1), or nullptr.
HICON ProgramIcon(HINSTANCE instance);

inline constexpr int kMrNone = 0;
inline constexpr int kMrOk = 1;
inline constexpr int kMrCancel = 2;

struct TFormParams {
  std::string ClassName = "SverkolForm";  // the window class, e.g. "TMainForm"
  std::string Caption;              // UTF-8
  DWORD Style = WS_OVERLAPPEDWINDOW;
  DWORD ExStyle = 0;
  int Left = CW_USEDEFAULT, Top = CW_USEDEFAULT;  // or Centered (96 DPI pixels)
  int Width = 400, Height = 300;    // outer size, or the client size (96 DPI pixels)
  bool ClientSize = false;          // Width and Height give the client area
  bool Centered = false;            // centred on the desktop
  bool FixedSize = false;           // held at its outer size (WM_GETMINMAXINFO)
  COLORREF Background = CLR_INVALID;  // CLR_INVALID: the system's button face
  HWND Owner = nullptr;
  bool DialogKeys = true;           // Tab moves between controls; Enter clicks
                                    // the focused button; Esc does nothing
  bool EscapeCloses = false;        // with DialogKeys: Esc closes the window
};

class TControl;
class TMenu;

// Hands one message to its window, after its form's keyboard handling (the
// message loops' and ShowModal's step).
void Dispatch(MSG& msg);

class TWindow {
 public:
  TWindow() = default;
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  HWND Handle() const { return handle_; }
  // The TWindow whose window handle is hwnd, or nullptr.
  static TWindow* FromHandle(HWND hwnd);

  void Show();   // shows and activates
  void Hide();
  bool Visible() const;
  void Close();  // as the close box: sends WM_CLOSE
  void Destroy();

  // Shows the window modally: disables the owner, runs the messages until
  // ModalResult is set (closing the window sets kMrCancel), hides the
  // window, enables the owner again. Returns the result.
  int ShowModal();
  void ModalResult(int result);
  // The result set so far while shown modally (kMrNone: still open).
  int PendingModalResult() const { return modalResult_; }

  COLORREF Background() const { return background_; }
  // The DPI the window is laid out for, and a 96-DPI figure at that DPI.
  UINT Dpi() const { return dpi_; }
  int Scale(int value) const { return ScaleForDpi(value, dpi_); }
  // Lays the window out again for another DPI, as WM_DPICHANGED does:
  // every control's place, size and font, then FormDpiChanged, then the
  // window's own size (suggested: the place and size the system proposes,
  // or nullptr: the window's design size at the new DPI, same top left).
  void ChangeDpi(UINT dpi, const RECT* suggested);
  // A new control id for this window (ids 1 and 2 are never given, so the
  // dialog manager's Enter and Esc commands reach no control).
  int NextControlId() { return nextId_++; }

  // Keyboard handling of the message loop: true when msg was used.
  bool PreTranslate(MSG& msg);
  // What Alt and a letter do: the first visible, enabled button or check
  // box whose text marks the letter with "&" is clicked, the focus goes to
  // the control after a label (one made without SS_NOPREFIX) or into a
  // group that marks it; letters compared ignoring case. False when no
  // control marks it.
  bool Mnemonic(wchar_t letter);

  // The form's events.
  TEvent<> OnShow;     // about to be shown (WM_SHOWWINDOW); its result is not used
  TEvent<> OnResize;   // WM_SIZE
  TEvent<> OnClose;    // the close box or Close, when not shown modally
                       // (WM_CLOSE); by default the window is destroyed
  TEvent<> OnDestroy;  // WM_DESTROY
  // The event of one of the form's own messages (WM_APP to 0xBFFF, which
  // the layer never uses itself).
  TEvent<>& AppMessage(UINT message);

 protected:
  bool CreateForm(HINSTANCE instance, const TFormParams& params);
  // After ChangeDpi has placed every control at its design place and size
  // for the new DPI, before the window takes its new size (and so gets
  // WM_SIZE): the form re-places what it placed itself. oldDpi: the DPI
  // the window was laid out for until now.
  virtual void FormDpiChanged(UINT oldDpi) { (void)oldDpi; }

  // Binds an event (a control's or the form's) to a member function of
  // the form: the layout's "control -> handler".
  template <class T, class R, class... Args>
  void Bind(TEvent<Args...>& event, R (T::*member)(Args...)) {
    event.Bind(static_cast<T*>(this), member);
  }

 private:
  friend class TControl;
  friend class TMenu;
  void AddControl(TControl* control) { controls_.push_back(control); }
  void RemoveControl(TControl* control);
  void AddMenu(TMenu* menu) { menus_.push_back(menu); }
  // The control of this window whose handle is hwnd, or nullptr.
  TControl* OwnControl(HWND hwnd) const;
  // The outer size at a DPI, from the design size.
  SIZE OuterSize(UINT dpi) const;
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The layer's handling, and the events it raises: NotHandled where the
  // default procedure is to have the message.
  TMessageResult Reflect(UINT message, WPARAM wParam, LPARAM lParam);
  TMessageResult MenuMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ControlColor(HDC dc, HWND control);

  HWND handle_ = nullptr;
  HWND owner_ = nullptr;
  COLORREF background_ = CLR_INVALID;
  HBRUSH backgroundBrush_ = nullptr;
  UINT dpi_ = kDesignDpi;
  int designWidth_ = 0, designHeight_ = 0;  // TFormParams' Width and Height
  bool designClientSize_ = false;
  bool fixedSize_ = false;
  DWORD style_ = 0, exStyle_ = 0;
  std::vector<TControl*> controls_;  // in creation order
  int minWidth_ = 0, minHeight_ = 0;  // 0: not held
  bool dialogKeys_ = true;
  bool escapeCloses_ = false;
  HWND lastFocus_ = nullptr;
  int modalResult_ = kMrNone;
  bool inModal_ = false;
  int nextId_ = 100;
  std::vector<TMenu*> menus_;  // the menus whose choices and pictures come here
  std::map<UINT, TEvent<>> appMessages_;
};

}  // namespace ui
