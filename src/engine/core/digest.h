#pragma once
// A running 64-bit hash of the values a pass reads, eight bytes at a step: passes that skip work
// when their inputs did not change compare it with the one they saw last time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace engine {

struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (; n > 0; b += 8, n -= std::min<size_t>(n, 8)) {
      uint64_t w = 0;
      std::memcpy(&w, b, std::min<size_t>(n, 8));
      h = (h ^ w) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
  }
  template <typename T>
  void Add(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&v, sizeof v);
  }
  void Add(const std::string& s) {
    Add(s.size());
    Bytes(s.data(), s.size());
  }
};

}  // namespace engine
