#pragma once
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

// Samples cubic Bezier curves for the scripts' flight paths.
class BezierUtility : public engine::Object {
  ENGINE_OBJECT(BezierUtility, engine::Object)

 public:
  static constexpr int kPointCount = 100;

  // The two middle control points are offsets: begin + middle1 and end + middle2. The result
  // holds the points for t = 0.01 .. 1 (the start point itself is left out; the last is `end`).
  static std::vector<engine::Vector3> BezierBy(engine::Vector3 begin, engine::Vector3 middle1,
                                               engine::Vector3 middle2, engine::Vector3 end);

  static void Reflect(engine::ClassBuilder<BezierUtility>& c);
};

}  // namespace Kelmora
