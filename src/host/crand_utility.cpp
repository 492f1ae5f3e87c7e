#include "host/crand_utility.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace Kelmora {

ENGINE_DEFINE_TYPE(SubtractiveRandom, "Kelmora.SubtractiveRandom")
ENGINE_DEFINE_TYPE(CRandUtility, "Kelmora.CRandUtility")

namespace {
// Seeds above 161803398 take the table out of [0, M), and the sequence then depends on 32-bit
// arithmetic wrapping around; signed overflow would be undefined, so subtract as unsigned.
int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Out of line, so that Range's own frame stays small: the message is built only here.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void ThrowRangeOrder(int32_t x, int32_t y) {
  throw std::invalid_argument("Range: x (" + std::to_string(x) + ") is greater than y (" + std::to_string(y) +
                              ")");
}
}  // namespace

SubtractiveRandom::SubtractiveRandom(int32_t seed) {
  int32_t d = seed == INT32_MIN ? kMBig : std::abs(seed);
  int32_t mj = WrapSub(161803398, d);
  table_[55] = mj;
  int32_t mk = 1;
  for (int i = 1; i < 55; ++i) {
    int k = (21 * i) % 55;
    table_[k] = mk;
    mk = WrapSub(mj, mk);
    if (mk < 0) mk += kMBig;
    mj = table_[k];
  }
  for (int round = 0; round < 4; ++round) {
    for (int i = 1; i < 56; ++i) {
      table_[i] = WrapSub(table_[i], table_[1 + (i + 30) % 55]);
      if (table_[i] < 0) table_[i] += kMBig;
    }
  }
  inext_ = 0;
  inextp_ = 21;
}

int32_t SubtractiveRandom::Draw() {
  if (++inext_ >= 56) inext_ = 1;
  if (++inextp_ >= 56) inextp_ = 1;
  int32_t v = WrapSub(table_[inext_], table_[inextp_]);
  // Without branches: the sign of v is as random as the draw, so a branch would miss every
  // other call.
  v -= static_cast<int32_t>(v == kMBig);
  v += kMBig & (v >> 31);
  table_[inext_] = v;
  return v;
}

int32_t SubtractiveRandom::Range(int32_t x, int32_t y) {
  if (x > y) [[unlikely]]
    ThrowRangeOrder(x, y);
  int64_t r = int64_t{y} - x;
  if (r <= kMBig) return static_cast<int32_t>(x + static_cast<int64_t>(Sample() * static_cast<double>(r)));
  // Ranges wider than one draw combine two draws into a sample over the whole 32-bit span.
  int32_t a = Draw();
  if (Draw() % 2 == 0) a = -a;
  double s = (a + 2147483646.0) / 4294967293.0;
  return static_cast<int32_t>(x + static_cast<int64_t>(s * static_cast<double>(r)));
}

std::shared_ptr<SubtractiveRandom> CRandUtility::Rand;

void CRandUtility::NewRand(int seed) { Rand = std::make_shared<SubtractiveRandom>(seed); }

namespace {
// Out of line: the first call only.
[[gnu::cold]] [[gnu::noinline]] void SeedFromTicks() {
  // The tick count wraps like a 32-bit millisecond counter since boot.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  CRandUtility::NewRand(static_cast<int32_t>(static_cast<uint32_t>(ms.count())));
}
}  // namespace

int CRandUtility::Range(int x, int y) {
  if (!Rand) [[unlikely]]
    SeedFromTicks();
  return Rand->Range(x, y);
}

void CRandUtility::Reflect(engine::ClassBuilder<CRandUtility>& c) {
  c.StaticProperty("Rand", [] { return Rand; });
  c.StaticMethod("NewRand", &CRandUtility::NewRand);
  c.StaticMethod("Range", &CRandUtility::Range).Hot();
}

void SubtractiveRandom::Reflect(engine::ClassBuilder<SubtractiveRandom>& c) {
  c.Method("Next", &SubtractiveRandom::Draw).Hot();
  c.Method("NextDouble", &SubtractiveRandom::Sample).Hot();
  c.Method("Range", &SubtractiveRandom::Range).Hot();
}

}  // namespace Kelmora
