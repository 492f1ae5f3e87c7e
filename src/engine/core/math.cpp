/*
 * Builds rotations from Euler degrees out of three single-axis quaternions, and reads the angles
 * back with each one from 0 up to, but not including, 360.
 */
#include "engine/core/math.h"

#include <numbers>

namespace engine {
namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

Quaternion Axis(float deg, int axis) {
  float h = deg * kDeg * 0.5f, s = std::sin(h), c = std::cos(h);
  Quaternion q{0, 0, 0, c};
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

float Normalize360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // Keeps rounding noise from reading as a full turn: -0.0001 becomes 359.9999 above, then 0 here.
  if (a >= 359.9995f) a = 0;
  return a;
}
}  // namespace

Quaternion Quaternion::Euler(Vector3 d) { return Axis(d.y, 1) * Axis(d.x, 0) * Axis(d.z, 2); }

Vector3 Quaternion::EulerAngles() const {
  // Inverse of Euler() for the Y * X * Z order.
  float sinx = 2.0f * (w * x - y * z);
  sinx = std::fmax(-1.0f, std::fmin(1.0f, sinx));
  float ex = std::asin(sinx);
  float ey, ez;
  if (std::fabs(sinx) < 0.9999f) {
    ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
    ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
  } else {
    // With X near 90 or -90, Y and Z turn about one axis, so Y carries the whole turn and Z stays
    // 0.
    ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
    ez = 0;
  }
  return {Normalize360(ex / kDeg), Normalize360(ey / kDeg), Normalize360(ez / kDeg)};
}

}  // namespace engine
