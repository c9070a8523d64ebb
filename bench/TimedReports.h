// Scan reports that note when each phase text arrives, for timing a scan's
// phases from the outside.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Scan.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The median of some times (at least one).
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class TimedReports : public IScanReports {
 public:
  struct Operation {
    std::string Text;
    Clock::time_point At;
    std::string FirstProgress;  // the first progress text after it
  };

  void ShowOperation(std::string_view text) override {
    operations_.push_back({std::string(text), Clock::now(), {}});
    firstPending_ = true;
  }
  // Kept cheap, as the window's queue is: a count, and the first text
  // after each phase text.
  void ShowProgress(std::string_view text) override {
    ++progressCount_;
    if (firstPending_) {
      operations_.back().FirstProgress = text;
      firstPending_ = false;
    }
  }
  void SetScanIdle() override {
    idleAt_ = Clock::now();
    ++idleCount_;
  }
  // A failed scan measures nothing: said where it happens.
  void ShowFailure(std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }

  const std::vector<Operation>& Operations() const { return operations_; }
  std::size_t ProgressCount() const { return progressCount_; }
  std::size_t IdleCount() const { return idleCount_; }
  Clock::time_point IdleAt() const { return idleAt_; }

  // When the phase text arrived; nullptr when it never did.
  const Operation* Find(std::string_view text) const {
    for (const Operation& op : operations_)
      if (op.Text == text) return &op;
    return nullptr;
  }
  // The first phase text that starts with prefix.
  const Operation* FindPrefix(std::string_view prefix) const {
    for (const Operation& op : operations_)
      if (std::string_view(op.Text).substr(0, prefix.size()) == prefix) return &op;
    return nullptr;
  }

 private:
  std::vector<Operation> operations_;
  std::size_t progressCount_ = 0;
  bool firstPending_ = false;
  std::size_t idleCount_ = 0;
  Clock::time_point idleAt_{};
};

// The times of one whole scan, split at its phase texts.
struct PhaseTimes {
  double Walk = 0, Match = 0, Prune = 0, Sort = 0, Total = 0;
  bool Completed = false;  // ended with the count of duplicates
  std::size_t Files = 0;   // files walked
  std::size_t Folders = 0;
  std::size_t Duplicates = 0;

  double AfterWalk() const { return Match + Prune + Sort; }
};

// Splits a finished scan's reports into phases; start is when the worker
// was started.
PhaseTimes SplitPhases(const TimedReports& reports, Clock::time_point start);

}  // namespace bench
