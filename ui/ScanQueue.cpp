#include "ui/ScanQueue.h"

namespace ui {

void TScanReportQueue::Attach(HWND target, UINT message) {
  std::lock_guard<std::mutex> guard(lock_);
  target_ = target;
  message_ = message;
}

void TScanReportQueue::Push(TKind kind, std::string_view text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (kind == TKind::Progress && !reports_.empty() && reports_.back().Kind == TKind::Progress) {
    reports_.back().Text.assign(text);
    return;
  }
  bool wasEmpty = reports_.empty();
  reports_.push_back({kind, std::string(text)});
  // PostMessage never waits for the receiving thread.
  if (wasEmpty && target_) PostMessageW(target_, message_, 0, 0);
}

void TScanReportQueue::ShowShare(std::uint64_t done, std::uint64_t total) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!reports_.empty() && reports_.back().Kind == TKind::Share) {
    reports_.back().Done = done;
    reports_.back().Total = total;
    return;
  }
  const bool wasEmpty = reports_.empty();
  reports_.push_back({TKind::Share, {}, done, total});
  if (wasEmpty && target_) PostMessageW(target_, message_, 0, 0);
}

std::vector<TScanReportQueue::TReport> TScanReportQueue::Take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<TReport> taken(std::make_move_iterator(reports_.begin()),
                             std::make_move_iterator(reports_.end()));
  reports_.clear();
  return taken;
}

void TScanReportQueue::Discard() {
  std::lock_guard<std::mutex> guard(lock_);
  reports_.clear();
}

}  // namespace ui
