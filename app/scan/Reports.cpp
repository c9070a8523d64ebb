#include "app/scan/Reports.h"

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

TConsoleReports::TConsoleReports(IConsole& console, bool quiet)
    : console_(console), quiet_(quiet), terminal_(console.ErrIsTerminal()) {}

void TConsoleReports::ShowOperation(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (quiet_) return;
  phase_ = text;
  progress_.clear();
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

void TConsoleReports::Draw() {
  std::string line = phase_;
  if (!progress_.empty()) (line += ' ') += progress_;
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
