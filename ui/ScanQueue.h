// The worker's reports on their way to the main window: one FIFO queue
// under a mutex. The worker's calls never wait for the window; when the
// queue goes from empty to non-empty one wake-up message is posted, and the
// window takes everything queued and applies it in order. A progress text
// queued right after another progress text replaces it; phase texts and the
// end of the scan are never dropped or reordered. A share of the content
// comparison queued right after another share replaces it too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Scan.h"

namespace ui {

class TScanReportQueue : public IScanReports {
 public:
  enum class TKind { Operation, Progress, Idle, Share, Failure };
  struct TReport {
    TKind Kind;
    std::string Text;  // UTF-8; empty for Idle and Share
    std::uint64_t Done = 0, Total = 0;  // a Share's bytes
    bool operator==(const TReport&) const = default;
  };

  // The window and message that wake the user-interface thread.
  void Attach(HWND target, UINT message);

  void ShowOperation(std::string_view text) override { Push(TKind::Operation, text); }
  void ShowProgress(std::string_view text) override { Push(TKind::Progress, text); }
  void SetScanIdle() override { Push(TKind::Idle, {}); }
  void ShowFailure(std::string_view text) override { Push(TKind::Failure, text); }
  void ShowShare(std::uint64_t done, std::uint64_t total) override;

  // Everything queued, oldest first; the queue is left empty.
  std::vector<TReport> Take();
  // Drops whatever is queued.
  void Discard();

 private:
  void Push(TKind kind, std::string_view text);

  std::mutex lock_;
  std::deque<TReport> reports_;
  HWND target_ = nullptr;
  UINT message_ = 0;
};

}  // namespace ui
