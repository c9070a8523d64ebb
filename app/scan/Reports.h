// The scan's reports on standard error: on a terminal one line that the
// phase and progress texts update; otherwise one line per phase text and
// no progress, so that a log or a pipe gets only what matters. While the
// files are compared by content the terminal's line also shows the share
// of the candidates' bytes compared and an estimate of the time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/scan/Console.h"
#include "engine/Scan.h"

// The share shown after the progress text: "— 42 %", and once something is
// compared and a second has passed, ", осталось 1:05" (the time so far
// scaled by the bytes left over the bytes done; hours as 1:02:03).
std::string ShareText(std::uint64_t done, std::uint64_t total, std::chrono::duration<double> elapsed);

class TConsoleReports : public IScanReports {
 public:
  TConsoleReports(IConsole& console, bool quiet);

  void ShowOperation(std::string_view text) override;
  void ShowProgress(std::string_view text) override;
  void SetScanIdle() override {}
  void ShowShare(std::uint64_t done, std::uint64_t total) override;
  void ShowFailure(std::string_view text) override;

  // Ends the updating line; called once the worker has ended.
  void Finish();
  // The failure's text, "" when the scan did not fail; read once the worker
  // has ended.
  const std::string& Failure() const { return failure_; }

 private:
  void Draw();  // with mutex_ held

  IConsole& console_;
  const bool quiet_;
  const bool terminal_;
  mutable std::mutex mutex_;
  std::string phase_;
  std::string progress_;
  std::string share_;  // ShareText's, during the content comparison
  std::string failure_;
  std::chrono::steady_clock::time_point phaseStart_{};
  static constexpr std::uint64_t kNoPercent = ~std::uint64_t{0};
  std::uint64_t shownPercent_ = kNoPercent;
  std::size_t shownWidth_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};
