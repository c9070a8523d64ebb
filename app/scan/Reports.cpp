#include "app/scan/Reports.h"

#include <algorithm>

namespace {

// A progress text shown at most this often: a terminal can't be read any
// faster, and the worker must not wait for it.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The width of a UTF-8 text in characters.
std::size_t Width(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string ShareText(std::uint64_t done, std::uint64_t total,
                      std::chrono::duration<double> elapsed) {
  if (total == 0) return {};
  if (done > total) done = total;
  std::string text = "— " + std::to_string(done * 100 / total) + " %";
  if (done == 0 || done == total || elapsed < std::chrono::seconds(1)) return text;
  const double left = elapsed.count() * static_cast<double>(total - done) / static_cast<double>(done);
  const auto seconds = static_cast<std::uint64_t>(left + 0.999);
  const auto twoDigits = [](std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  text += ", осталось ";
  if (seconds >= 3600) text += std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60);
  else text += std::to_string(seconds / 60);
  return text + ":" + twoDigits(seconds % 60);
}

TConsoleReports::TConsoleReports(IConsole& console, bool quiet)
    : console_(console), quiet_(quiet), terminal_(console.ErrIsTerminal()) {}

void TConsoleReports::ShowOperation(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (quiet_) return;
  phase_ = text;
  progress_.clear();
  share_.clear();
  shownPercent_ = kNoPercent;
  phaseStart_ = std::chrono::steady_clock::now();
  if (terminal_) {
    Draw();
  } else {
    console_.Err(phase_ + "\n");
  }
}

void TConsoleReports::ShowProgress(std::string_view text) {
  if (quiet_ || !terminal_) return;
  std::lock_guard lock(mutex_);
  progress_ = text;
  if (std::chrono::steady_clock::now() - lastDrawn_ >= kProgressInterval) Draw();
}

void TConsoleReports::ShowShare(std::uint64_t done, std::uint64_t total) {
  if (quiet_ || !terminal_) return;
  std::lock_guard lock(mutex_);
  share_ = ShareText(done, total, std::chrono::steady_clock::now() - phaseStart_);
  // Each whole percent is shown, however soon after the last line.
  const std::uint64_t percent = total == 0 ? 0 : std::min(done, total) * 100 / total;
  if (percent != shownPercent_ || std::chrono::steady_clock::now() - lastDrawn_ >= kProgressInterval) {
    shownPercent_ = percent;
    Draw();
  }
}

void TConsoleReports::ShowFailure(std::string_view text) {
  std::lock_guard lock(mutex_);
  failure_ = text;
}

void TConsoleReports::Draw() {
  std::string line = phase_;
  if (!progress_.empty()) (line += ' ') += progress_;
  if (!share_.empty()) (line += progress_.empty() ? " " : "") += share_;
  const std::size_t width = Width(line);
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  shownWidth_ = width;
  console_.Err("\r" + line);
  drawn_ = true;
  lastDrawn_ = std::chrono::steady_clock::now();
}

void TConsoleReports::Finish() {
  std::lock_guard lock(mutex_);
  if (!drawn_) return;
  Draw();  // the latest progress text, if one was held back
  console_.Err("\n");
  drawn_ = false;
}
