// Progress texts formatted into one reused buffer: the number, then either
// " из " and the total and " ", or " " alone. No allocation per text, and
// a number one above or below the last one is stepped in place (the loops
// that report every file count by one).
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/ScanTerms.h"

class TProgressText {
 public:
  // Every following text ends in " из " total " ".
  void SetTotal(std::uint64_t total) {
    char* p = suffix_;
    std::memcpy(p, scantext::kOf.data(), scantext::kOf.size());
    p += scantext::kOf.size();
    p = std::to_chars(p, suffix_ + sizeof suffix_, total).ptr;
    std::memcpy(p, scantext::kAfterProgress.data(), scantext::kAfterProgress.size());
    SuffixChanged(static_cast<std::size_t>(p - suffix_) + scantext::kAfterProgress.size());
  }
  // Every following text ends in " " alone.
  void SetNoTotal() {
    std::memcpy(suffix_, scantext::kAfterProgress.data(), scantext::kAfterProgress.size());
    SuffixChanged(scantext::kAfterProgress.size());
  }
  std::string_view Format(std::uint64_t value) {
    const bool up = value == value_ + 1 && value != 0, down = value_ == value + 1 && value_ != 0;
    if (!(shown_ && ((up && StepUp()) || (down && StepDown()) || value == value_))) {
      digits_ = static_cast<std::size_t>(std::to_chars(text_, text_ + kNumberRoom, value).ptr - text_);
      std::memcpy(text_ + digits_, suffix_, suffixLength_);
      shown_ = true;
    }
    value_ = value;
    return {text_, digits_ + suffixLength_};
  }

 private:
  void SuffixChanged(std::size_t length) {
    suffixLength_ = length;
    if (shown_) std::memcpy(text_ + digits_, suffix_, suffixLength_);
  }
  // The number shown one more, in place; false where it needs one digit
  // more (all nines).
  bool StepUp() {
    for (std::size_t d = digits_; d-- > 0;) {
      if (text_[d] != '9') {
        ++text_[d];
        return true;
      }
      text_[d] = '0';
    }
    return false;  // all zeros now: formatted whole
  }
  // One less, in place; false where it needs one digit fewer (a power of
  // ten: its first digit would be a 0).
  bool StepDown() {
    for (std::size_t d = digits_; d-- > 0;) {
      if (text_[d] != '0') {
        --text_[d];
        break;
      }
      text_[d] = '9';
    }
    return text_[0] != '0' || digits_ == 1;
  }

  static constexpr std::size_t kNumberRoom = 24;
  char suffix_[48] = {};
  std::size_t suffixLength_ = 0;
  char text_[kNumberRoom + sizeof suffix_] = {};
  std::size_t digits_ = 0;
  std::uint64_t value_ = 0;
  bool shown_ = false;  // text_ holds value_ and the suffix
};
