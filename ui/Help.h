// The help window: a fixed text in a read-only box. Made hidden at start-up
// and kept; its close box only hides it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/layer/Controls.h"
#include "ui/layer/Window.h"

namespace ui {

class THelpForm : public TWindow {
 public:
  ~THelpForm() override;
  bool Create(HINSTANCE instance);
  // Makes the window visible and brings it to the front.
  void ShowHelp();

  // The help text, one line per item (UTF-8).
  static std::vector<std::string> Lines();

  TMemo HelpText;

  void FormResize();
};

// The program's help window (nullptr before start-up makes it).
extern THelpForm* HelpForm;

}  // namespace ui
