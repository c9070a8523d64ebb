// Progress texts formatted into one reused buffer: the number, then either
// " из " and the total and " ", or " " alone. No allocation per text.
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
    suffixLength_ = static_cast<std::size_t>(p - suffix_) + scantext::kAfterProgress.size();
  }
  // Every following text ends in " " alone.
  void SetNoTotal() {
    std::memcpy(suffix_, scantext::kAfterProgress.data(), scantext::kAfterProgress.size());
    suffixLength_ = scantext::kAfterProgress.size();
  }
  std::string_view Format(std::uint64_t value) {
    char* p = std::to_chars(text_, text_ + kNumberRoom, value).ptr;
    std::memcpy(p, suffix_, suffixLength_);
    return {text_, static_cast<std::size_t>(p - text_) + suffixLength_};
  }

 private:
  static constexpr std::size_t kNumberRoom = 24;
  char suffix_[48] = {};
  std::size_t suffixLength_ = 0;
  char text_[kNumberRoom + sizeof suffix_] = {};
};
