/*
 * Samples a cubic Bezier curve by turning its control points into polynomial coefficients once and
 * evaluating those at even steps of t.
 */
#include "host/bezier_utility.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(BezierUtility, "Kelmora.BezierUtility")

std::vector<engine::Vector3> BezierUtility::BezierBy(engine::Vector3 begin, engine::Vector3 middle1,
                                                     engine::Vector3 middle2, engine::Vector3 end) {
  using engine::Vector3;
  const Vector3 p0 = begin, p1 = begin + middle1, p2 = end + middle2, p3 = end;
  // Coefficients of a*t^3 + b*t^2 + c*t + p0. On one axis, control points 0, 1, 3, 4 give c = 3, b
  // = 3, a = -2, which sum to 4 at t = 1.
  const Vector3 c = (p1 - p0) * 3;
  const Vector3 b = (p2 - p1) * 3 - c;
  const Vector3 a = p3 - p0 - c - b;
  std::vector<Vector3> points;
  points.reserve(kPointCount);
  for (int i = 1; i < kPointCount; ++i) {
    float t = 0.01f * static_cast<float>(i);
    points.push_back(a * (t * t * t) + b * (t * t) + c * t + p0);
  }
  // At t = 1 the polynomial is `end` exactly in theory; rounding must not move the path's goal.
  points.push_back(end);
  return points;
}

void BezierUtility::Reflect(engine::ClassBuilder<BezierUtility>& c) {
  c.StaticMethod("BezierBy", &BezierUtility::BezierBy);
}

}  // namespace Kelmora
