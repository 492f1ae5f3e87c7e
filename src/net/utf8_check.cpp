#include "net/utf8_check.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELMORA_UTF8_SIMD 1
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

#ifdef KELMORA_UTF8_SIMD
// Thirty-two bytes at a time, by the nibble-lookup method: each byte and its predecessor select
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

#define KELMORA_AVX2 __attribute__((target("avx2")))

KELMORA_AVX2 inline __m256i Lookup(__m256i table, __m256i index) { return _mm256_shuffle_epi8(table, index); }

KELMORA_AVX2 inline __m256i HighNibble(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The block shifted N bytes later, the last N bytes of the previous block coming in front.
template <int N>
KELMORA_AVX2 inline __m256i Prev(__m256i in, __m256i prev) {
  return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(prev, in, 0x21), 16 - N);
}

// A 16-entry table in both lanes (the shuffle looks up within each lane).
KELMORA_AVX2 inline __m256i Table(const uint8_t* entries) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(entries)));
}

struct Utf8State {
  __m256i error, prev, prev_incomplete;
};
struct Utf8Tables {
  __m256i byte1_high, byte1_low, byte2_high, incomplete_max;
};

KELMORA_AVX2 inline void Step(Utf8State& st, const Utf8Tables& t, __m256i in) {
  if (_mm256_movemask_epi8(in) == 0) {  // all ASCII: only a sequence left open before it is wrong
    st.error = _mm256_or_si256(st.error, st.prev_incomplete);
  } else {
    const __m256i prev1 = Prev<1>(in, st.prev);
    const __m256i sc = _mm256_and_si256(
        _mm256_and_si256(Lookup(t.byte1_high, HighNibble(prev1)),
                         Lookup(t.byte1_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
        Lookup(t.byte2_high, HighNibble(in)));
    const __m256i third =
        _mm256_subs_epu8(Prev<2>(in, st.prev), _mm256_set1_epi8(static_cast<char>(0xE0 - 1)));
    const __m256i fourth =
        _mm256_subs_epu8(Prev<3>(in, st.prev), _mm256_set1_epi8(static_cast<char>(0xF0 - 1)));
    const __m256i must23 = _mm256_cmpgt_epi8(_mm256_or_si256(third, fourth), _mm256_setzero_si256());
    const __m256i must23_80 = _mm256_and_si256(must23, _mm256_set1_epi8(static_cast<char>(0x80)));
    st.error = _mm256_or_si256(st.error, _mm256_xor_si256(must23_80, sc));
  }
  st.prev_incomplete = _mm256_subs_epu8(in, t.incomplete_max);
  st.prev = in;
}

KELMORA_AVX2 bool SimdCheck(const uint8_t* s, size_t n) {
  constexpr uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
  constexpr uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
  // clang-format off
  // Indexed by the high nibble of the byte before.
  alignas(16) static constexpr uint8_t kByte1High[16] = {
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // ASCII
      kTwoConts, kTwoConts, kTwoConts, kTwoConts,                                      // continuation
      kTooShort | kOverlong2, kTooShort,                                               // 2-byte lead
      kTooShort | kOverlong3 | kSurrogate,                                             // 3-byte lead
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};                             // 4-byte lead
  // Indexed by the low nibble of the byte before.
  alignas(16) static constexpr uint8_t kByte1Low[16] = {
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
      kCarry | kTooLarge, kLarge, kLarge, kLarge,
      kLarge, kLarge, kLarge, kLarge,
      kLarge, kLarge | kSurrogate, kLarge, kLarge};
  // Indexed by the high nibble of the byte itself.
  alignas(16) static constexpr uint8_t kByte2High[16] = {
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,  // ASCII
      kCont | kOverlong3 | kTooLarge1000 | kOverlong4, kCont | kOverlong3 | kTooLarge,         // 80..9F
      kCont | kSurrogate | kTooLarge, kCont | kSurrogate | kTooLarge,                          // A0..BF
      kTooShort, kTooShort, kTooShort, kTooShort};                                             // leads
  // The last bytes of a block that leave a sequence open.
  alignas(32) static constexpr uint8_t kIncompleteMax[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
  // clang-format on
  const Utf8Tables t{Table(kByte1High), Table(kByte1Low), Table(kByte2High),
                     _mm256_load_si256(reinterpret_cast<const __m256i*>(kIncompleteMax))};
  Utf8State st{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  size_t i = 0;
  for (; i + 32 <= n; i += 32) Step(st, t, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
  if (i < n) {
    // The tail, padded with ASCII spaces, which close nothing and open nothing.
    alignas(32) uint8_t tail[32];
    std::memset(tail, ' ', sizeof tail);
    std::memcpy(tail, s + i, n - i);
    Step(st, t, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  }
  const __m256i error = _mm256_or_si256(st.error, st.prev_incomplete);
  return _mm256_testz_si256(error, error) != 0;
}
#endif

}  // namespace

bool IsWellFormedUtf8(const char* bytes, size_t n) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes);
#ifdef KELMORA_UTF8_SIMD
  static const bool simd = __builtin_cpu_supports("avx2");
  if (simd) return SimdCheck(s, n);
#endif
  return ScalarCheck(s, n);
}

}  // namespace Kelmora
