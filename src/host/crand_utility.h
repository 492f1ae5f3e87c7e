#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

// Knuth's subtractive generator, kept bit-exact so that a seed gives the scripts the same
// sequence on every run and every device.
class SubtractiveRandom : public engine::Object {
  ENGINE_OBJECT(SubtractiveRandom, engine::Object)

 public:
  static constexpr int32_t kMBig = 2147483647;

  explicit SubtractiveRandom(int32_t seed);

  // One draw in [0, kMBig).
  int32_t Draw();
  // A draw scaled to [0, 1).
  double Sample() { return Draw() * (1.0 / kMBig); }
  // x up to but excluding y; x > y throws std::invalid_argument.
  int32_t Range(int32_t x, int32_t y);

  // Scripts: Next() a draw, NextDouble() a sample, Range(x, y).
  static void Reflect(engine::ClassBuilder<SubtractiveRandom>& c);

 private:
  std::array<int32_t, 56> table_{};  // entry 0 is not used
  int inext_ = 0;
  int inextp_ = 21;
};

// The scripts' reproducible random numbers.
class CRandUtility : public engine::Object {
  ENGINE_OBJECT(CRandUtility, engine::Object)

 public:
  // The current generator; made from the millisecond tick count when first needed.
  static std::shared_ptr<SubtractiveRandom> Rand;

  static void NewRand(int seed);
  static int Range(int x, int y);

  static void Reflect(engine::ClassBuilder<CRandUtility>& c);
};

}  // namespace Kelmora
