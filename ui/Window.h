// The window layer: a base class for our top-level windows and the texts,
// fonts and message loop they share.
//
// How to use it:
//   class TMyForm : public ui::TWindow {
//    public:
//     bool Create(HINSTANCE instance) {
//       ui::TFormParams p;
//       p.Caption = "Заголовок";           // UTF-8
//       p.Width = 400; p.Height = 300;      // outer size (p.ClientSize for the client area)
//       if (!CreateForm(instance, p)) return false;
//       OkButton.Create(*this, 8, 8, 75, 25, "OK");  // controls: ui/Controls.h
//       OnClick(OkButton, &TMyForm::OkButtonClick);  // one member per handler
//       OnMessage(WM_SIZE, [this](WPARAM, LPARAM) { FormResize(); return 0; });
//       return true;
//     }
//     ui::TButton OkButton;
//     void OkButtonClick() { ModalResult(ui::kMrOk); }
//   };
// The window procedure finds the object (stored at WM_NCCREATE) and calls
// the handler registered for the message, for the WM_COMMAND code of a
// control or for the WM_NOTIFY code of a control; unhandled messages go to
// DefWindowProc. Controls are created in tab order. Labels and check boxes
// take the form's background colour. ShowModal runs a nested loop until a
// handler calls ModalResult or the window is closed (kMrCancel).
// Every function here runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ui {

// Texts: UTF-8 (our own) and ANSI code page (names from the tables) to and
// from the UTF-16 that the W API takes.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view text);
std::wstring FromAnsi(std::string_view ansi);
std::string ToAnsi(std::wstring_view text);

// A font by face, pixel height (character height, without internal
// leading), weight and character set. Made once per kind and kept for the
// whole run.
HFONT GetFont(const wchar_t* face, int pixels, bool bold = false,
              BYTE charset = DEFAULT_CHARSET);
// The forms' own font: "MS Sans Serif" at 11 pixels.
HFONT DefaultFont(bool bold = false);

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
  int Left = CW_USEDEFAULT, Top = CW_USEDEFAULT;  // or Centered
  int Width = 400, Height = 300;    // outer size, or the client size
  bool ClientSize = false;          // Width and Height give the client area
  bool Centered = false;            // centred on the desktop
  bool FixedSize = false;           // held at its outer size (WM_GETMINMAXINFO)
  COLORREF Background = CLR_INVALID;  // CLR_INVALID: the system's button face
  HWND Owner = nullptr;
  bool DialogKeys = true;           // Tab moves between controls; Enter clicks
                                    // the focused button; Esc does nothing
};

class TControl;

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
  // A new control id for this window (ids 1 and 2 are never given, so the
  // dialog manager's Enter and Esc commands reach no control).
  int NextControlId() { return nextId_++; }

  // Keyboard handling of the message loop: true when msg was used.
  bool PreTranslate(MSG& msg);

 protected:
  bool CreateForm(HINSTANCE instance, const TFormParams& params);

  using Handler = std::function<void()>;
  using NotifyHandler = std::function<LRESULT(NMHDR*)>;
  using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;

  // WM_COMMAND with the control's id and the code.
  void OnCommand(const TControl& control, WORD code, Handler handler);
  void OnClick(const TControl& control, Handler handler) {
    OnCommand(control, BN_CLICKED, std::move(handler));
  }
  template <class T>
  void OnClick(const TControl& control, void (T::*member)()) {
    T* self = static_cast<T*>(this);
    OnClick(control, [self, member] { (self->*member)(); });
  }
  // WM_NOTIFY from the control with the code.
  void OnNotify(const TControl& control, UINT code, NotifyHandler handler);
  // Any other message sent to the window itself.
  void OnMessage(UINT message, MessageHandler handler);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ControlColor(HDC dc, HWND control);

  HWND handle_ = nullptr;
  HWND owner_ = nullptr;
  COLORREF background_ = CLR_INVALID;
  HBRUSH backgroundBrush_ = nullptr;
  int minWidth_ = 0, minHeight_ = 0;  // 0: not held
  bool dialogKeys_ = true;
  HWND lastFocus_ = nullptr;
  int modalResult_ = kMrNone;
  bool inModal_ = false;
  int nextId_ = 100;
  std::map<DWORD, Handler> commands_;
  std::map<std::pair<UINT_PTR, UINT>, NotifyHandler> notifies_;
  std::map<UINT, MessageHandler> messages_;
};

// Takes, translates and dispatches one message; false on WM_QUIT (which it
// posts again, so that an outer loop ends too).
bool ProcessMessage(MSG& msg);
// Runs messages until WM_QUIT; returns its exit code.
int RunMessageLoop();
// Dispatches whatever is queued now, without waiting.
void ProcessPendingMessages();

}  // namespace ui
