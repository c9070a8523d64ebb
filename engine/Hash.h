// A quick 64-bit hash of bytes. It only finds candidates: equality is
// always confirmed by comparing the bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hashing {

inline std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

inline std::uint64_t Bytes(const void* data, std::size_t size, std::uint64_t seed = 0) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  const auto* p = static_cast<const unsigned char*>(data);
  // Four independent lanes over 32-byte strides keep the multiplier busy.
  std::uint64_t a = seed ^ 0x243F6A8885A308D3ULL, b = seed ^ 0x13198A2E03707344ULL,
                c = seed ^ 0xA4093822299F31D0ULL, d = seed ^ 0x082EFA98EC4E6C89ULL;
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, p + i, 32);
    a = (a ^ w[0]) * kMul; a ^= a >> 29;
    b = (b ^ w[1]) * kMul; b ^= b >> 29;
    c = (c ^ w[2]) * kMul; c ^= c >> 29;
    d = (d ^ w[3]) * kMul; d ^= d >> 29;
  }
  std::uint64_t h = Mix(a) ^ (Mix(b) * 3) ^ (Mix(c) * 5) ^ (Mix(d) * 7);
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = Mix(h ^ w);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, p + i, size - i);
  return Mix(h ^ tail ^ (static_cast<std::uint64_t>(size) * kMul));
}

}  // namespace hashing
