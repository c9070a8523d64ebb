// The progress that a window's taskbar button shows (ITaskbarList3): a
// share of a whole, or none. Where the shell offers no taskbar list the
// button shows nothing and the window works as before.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>

namespace ui {

class TTaskbarProgress {
 public:
  TTaskbarProgress() = default;
  ~TTaskbarProgress();
  TTaskbarProgress(const TTaskbarProgress&) = delete;
  TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

  // done of total (total > 0) on window's button.
  void Show(HWND window, std::uint64_t done, std::uint64_t total);
  // No progress on the button.
  void Clear(HWND window);
  // What the button was last given: Total() 0 when it shows none.
  std::uint64_t Done() const { return done_; }
  std::uint64_t Total() const { return total_; }

 private:
  ITaskbarList3* List();

  ITaskbarList3* list_ = nullptr;
  bool tried_ = false;
  std::uint64_t done_ = 0, total_ = 0;
};

}  // namespace ui
