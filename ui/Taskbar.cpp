#include "ui/Taskbar.h"

namespace ui {

TTaskbarProgress::~TTaskbarProgress() {
  if (list_) list_->Release();
}

ITaskbarList3* TTaskbarProgress::List() {
  if (tried_) return list_;
  tried_ = true;
  void* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              &list)))
    return nullptr;
  list_ = static_cast<ITaskbarList3*>(list);
  if (FAILED(list_->HrInit())) {
    list_->Release();
    list_ = nullptr;
  }
  return list_;
}

void TTaskbarProgress::Show(HWND window, std::uint64_t done, std::uint64_t total) {
  if (total == 0) return Clear(window);
  done_ = done < total ? done : total;
  total_ = total;
  if (ITaskbarList3* list = List()) list->SetProgressValue(window, done_, total_);
}

void TTaskbarProgress::Clear(HWND window) {
  const bool shown = total_ != 0;
  done_ = total_ = 0;
  if (!shown) return;
  if (ITaskbarList3* list = List()) list->SetProgressState(window, TBPF_NOPROGRESS);
}

}  // namespace ui
