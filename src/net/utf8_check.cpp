#include "net/utf8_check.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELMORA_UTF8_SSSE3 1
#endif

namespace Kelmora {
namespace {}  // namespace

size_t Utf8SequenceLength(const uint8_t* s, size_t n, size_t i) {
  auto cont = [&](size_t k, uint8_t lo = 0x80, uint8_t hi = 0xBF) {
    return i + k < n && s[i + k] >= lo && s[i + k] <= hi;
  };
  const uint8_t c = s[i];
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

namespace {

bool ScalarCheck(const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n;) {
    if (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t len = Utf8SequenceLength(s, n, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

#ifdef KELMORA_UTF8_SSSE3
// Sixteen bytes at a time, by the nibble-lookup method: each byte and its predecessor select
// error classes from three 16-entry tables; a class present in all three is an error. Whether a
// byte must be the second or third continuation is found from the bytes two and three back.
constexpr uint8_t kTooShort = 1 << 0;   // lead byte not followed by a continuation
constexpr uint8_t kTooLong = 1 << 1;    // ASCII followed by a continuation
constexpr uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;   // above U+10FFFF
constexpr uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr uint8_t kTooLarge1000 = 1 << 6;
constexpr uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr uint8_t kTwoConts = 1 << 7;   // continuation after continuation (fine inside a sequence)
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) inline __m128i Lookup(__m128i table, __m128i index) {
  return _mm_shuffle_epi8(table, index);
}

__attribute__((target("ssse3"))) inline __m128i HighNibble(__m128i v) {
  return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

struct Utf8State {
  __m128i error, prev, prev_incomplete;
};
struct Utf8Tables {
  __m128i byte1_high, byte1_low, byte2_high, incomplete_max;
};

__attribute__((target("ssse3"))) inline void Step(Utf8State& st, const Utf8Tables& t, __m128i in) {
  if (_mm_movemask_epi8(in) == 0) {  // all ASCII: only a sequence left open before it is wrong
    st.error = _mm_or_si128(st.error, st.prev_incomplete);
  } else {
    const __m128i prev1 = _mm_alignr_epi8(in, st.prev, 15);
    const __m128i sc =
        _mm_and_si128(_mm_and_si128(Lookup(t.byte1_high, HighNibble(prev1)),
                                    Lookup(t.byte1_low, _mm_and_si128(prev1, _mm_set1_epi8(0x0F)))),
                      Lookup(t.byte2_high, HighNibble(in)));
    const __m128i prev2 = _mm_alignr_epi8(in, st.prev, 14);
    const __m128i prev3 = _mm_alignr_epi8(in, st.prev, 13);
    const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 1)));
    const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 1)));
    const __m128i must23 = _mm_cmpgt_epi8(_mm_or_si128(third, fourth), _mm_setzero_si128());
    const __m128i must23_80 = _mm_and_si128(must23, _mm_set1_epi8(static_cast<char>(0x80)));
    st.error = _mm_or_si128(st.error, _mm_xor_si128(must23_80, sc));
  }
  st.prev_incomplete = _mm_subs_epu8(in, t.incomplete_max);
  st.prev = in;
}

__attribute__((target("ssse3"))) bool SimdCheck(const uint8_t* s, size_t n) {
  constexpr uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
  alignas(16) static constexpr uint8_t kByte1High[16] = {kTooLong,
                                                         kTooLong,
                                                         kTooLong,
                                                         kTooLong,
                                                         kTooLong,
                                                         kTooLong,
                                                         kTooLong,
                                                         kTooLong,
                                                         kTwoConts,
                                                         kTwoConts,
                                                         kTwoConts,
                                                         kTwoConts,
                                                         kTooShort | kOverlong2,
                                                         kTooShort,
                                                         kTooShort | kOverlong3 | kSurrogate,
                                                         kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  alignas(16) static constexpr uint8_t kByte1Low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                        kCarry | kOverlong2,
                                                        kCarry,
                                                        kCarry,
                                                        kCarry | kTooLarge,
                                                        kLarge,
                                                        kLarge,
                                                        kLarge,
                                                        kLarge,
                                                        kLarge,
                                                        kLarge,
                                                        kLarge,
                                                        kLarge,
                                                        kLarge | kSurrogate,
                                                        kLarge,
                                                        kLarge};
  constexpr uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
  alignas(16) static constexpr uint8_t kByte2High[16] = {kTooShort,
                                                         kTooShort,
                                                         kTooShort,
                                                         kTooShort,
                                                         kTooShort,
                                                         kTooShort,
                                                         kTooShort,
                                                         kTooShort,
                                                         kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                                                         kCont | kOverlong3 | kTooLarge,
                                                         kCont | kSurrogate | kTooLarge,
                                                         kCont | kSurrogate | kTooLarge,
                                                         kTooShort,
                                                         kTooShort,
                                                         kTooShort,
                                                         kTooShort};
  // The last bytes of a block that leave a sequence open.
  alignas(16) static constexpr uint8_t kIncompleteMax[16] = {0xFF, 0xFF,     0xFF,     0xFF,    0xFF, 0xFF,
                                                             0xFF, 0xFF,     0xFF,     0xFF,    0xFF, 0xFF,
                                                             0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
  auto load = [](const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i byte1_high = load(kByte1High), byte1_low = load(kByte1Low), byte2_high = load(kByte2High),
                incomplete_max = load(kIncompleteMax);
  Utf8State st{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  const Utf8Tables t{byte1_high, byte1_low, byte2_high, incomplete_max};
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Step(st, t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  if (i < n) {
    // The tail, padded with ASCII spaces, which close nothing and open nothing.
    alignas(16) uint8_t tail[16];
    std::memset(tail, ' ', sizeof tail);
    std::memcpy(tail, s + i, n - i);
    Step(st, t, _mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
  }
  const __m128i error = _mm_or_si128(st.error, st.prev_incomplete);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}
#endif

}  // namespace

bool IsWellFormedUtf8(const char* bytes, size_t n) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes);
#ifdef KELMORA_UTF8_SSSE3
  static const bool simd = __builtin_cpu_supports("ssse3");
  if (simd) return SimdCheck(s, n);
#endif
  return ScalarCheck(s, n);
}

}  // namespace Kelmora
