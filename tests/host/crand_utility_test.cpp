/*
 * Pins down the random generator so that a seed keeps giving the same numbers. SubtractiveRandom
 * is the generator itself, and CRandUtility wraps one shared instance that NewRand replaces and
 * Range draws from.
 */
#include "host/crand_utility.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace {

using Kelmora::CRandUtility;
using Kelmora::SubtractiveRandom;

std::vector<int32_t> Draws(int32_t seed, int n) {
  SubtractiveRandom r(seed);
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(r.Draw());
  return out;
}

TEST(CRandUtility, SeedZeroGivesTheKnownSequence) {
  // The published first draws of the subtractive generator seeded with 0.
  EXPECT_EQ(Draws(0, 5), (std::vector<int32_t>{1559595546, 1755192844, 1649316166, 1198642031, 442452829}));

  CRandUtility::NewRand(0);
  std::vector<int> first;
  for (int i = 0; i < 10; ++i) first.push_back(CRandUtility::Range(0, 100));
  // Each value is the draw scaled to the range and cut off: 1559595546 / 2147483647 is about
  // 0.726, which gives 72.
  EXPECT_EQ(first, (std::vector<int>{72, 81, 76, 55, 20, 55, 90, 44, 97, 27}));

  CRandUtility::NewRand(0);
  for (int expected : first) EXPECT_EQ(CRandUtility::Range(0, 100), expected);
}

TEST(CRandUtility, SeedsFoldToTheirMagnitude) {
  EXPECT_EQ(Draws(-12345, 20), Draws(12345, 20));
  // The one seed without a positive counterpart is folded onto the largest one.
  EXPECT_EQ(Draws(INT32_MIN, 20), Draws(INT32_MAX, 20));
  EXPECT_NE(Draws(1, 20), Draws(2, 20));
}

TEST(CRandUtility, RangeBounds) {
  CRandUtility::NewRand(7);
  // An empty range returns its lower bound, whereas reversed bounds throw. The upper bound is
  // otherwise excluded, so -3 to -2 can only give -3.
  EXPECT_EQ(CRandUtility::Range(5, 5), 5);
  EXPECT_EQ(CRandUtility::Range(-3, -2), -3);
  for (int i = 0; i < 1000; ++i) {
    int v = CRandUtility::Range(-10, 10);
    EXPECT_GE(v, -10);
    EXPECT_LT(v, 10);
  }
  EXPECT_THROW(CRandUtility::Range(6, 5), std::invalid_argument);
}

TEST(CRandUtility, RangeWiderThanOneDrawUsesTwoDraws) {
  SubtractiveRandom wide(42), draws(42);
  int32_t v = wide.Range(INT32_MIN, INT32_MAX);
  int32_t a = draws.Draw();
  // The second draw only supplies a sign. With a between -2147483646 and 2147483646 the sum below
  // runs from 0 to 4294967292, so the fraction stays under 1. The scaled offset may exceed 32 bits
  // and is added as a 64-bit number.
  if (draws.Draw() % 2 == 0) a = -a;
  double s = (a + 2147483646.0) / 4294967293.0;
  EXPECT_EQ(v, static_cast<int32_t>(INT32_MIN + static_cast<int64_t>(s * 4294967295.0)));
  // Both generators consumed two draws.
  EXPECT_EQ(wide.Draw(), draws.Draw());
}

TEST(CRandUtility, RangeMakesAGeneratorWhenNoneExists) {
  CRandUtility::Rand.reset();
  // The seed is not known here, so only the bounds can be checked.
  int v = CRandUtility::Range(0, 3);
  EXPECT_GE(v, 0);
  EXPECT_LT(v, 3);
  EXPECT_NE(CRandUtility::Rand, nullptr);
}

}  // namespace
