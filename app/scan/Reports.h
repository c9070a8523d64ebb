// The scan's reports on standard error: on a terminal one line that the
// phase and progress texts update; otherwise one line per phase text and
// no progress, so that a log or a pipe gets only what matters.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "app/scan/Console.h"
#include "engine/Scan.h"

class TConsoleReports : public IScanReports {
 public:
  TConsoleReports(IConsole& console, bool quiet);

  void ShowOperation(std::string_view text) override;
  void ShowProgress(std::string_view text) override;
  void SetScanIdle() override {}

  // Ends the updating line; called once the worker has ended.
  void Finish();

 private:
  void Draw();  // with mutex_ held

  IConsole& console_;
  const bool quiet_;
  const bool terminal_;
  mutable std::mutex mutex_;
  std::string phase_;
  std::string progress_;
  std::size_t shownWidth_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};
