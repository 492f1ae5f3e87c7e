/*
 * Turns a time into a curve value: it clamps to the end keys, finds the segment around the time,
 * then interpolates as the segment's left key says.
 */
#include "engine/anim/curve.h"

#include <algorithm>

namespace engine {

float Curve::Evaluate(float t, uint32_t& hint) const {
  const auto n = static_cast<uint32_t>(keys_.size());
  if (n == 0) return 0;
  if (t <= keys_[0].time) return keys_[0].value;
  if (t >= keys_[n - 1].time) return keys_[n - 1].value;
  // Find i with keys_[i].time <= t < keys_[i + 1].time, starting from the cached segment.
  uint32_t i = hint < n - 1 ? hint : 0;
  if (keys_[i].time > t) i = 0;
  if (keys_[i + 1].time <= t) {
    // Walks up to two segments on before falling back to a binary search: from i = 4 the walk can
    // reach 6. The limit n - 1 keeps keys_[i + 1] a valid key.
    uint32_t ahead = std::min(i + 3, n - 1);
    while (i + 1 < ahead && keys_[i + 1].time <= t) ++i;
    if (keys_[i + 1].time <= t) {
      auto it = std::upper_bound(keys_.begin() + i, keys_.end(), t,
                                 [](float x, const Keyframe& k) { return x < k.time; });
      i = static_cast<uint32_t>(it - keys_.begin()) - 1;
    }
  }
  hint = i;
  const Keyframe& a = keys_[i];
  const Keyframe& b = keys_[i + 1];
  switch (a.interp) {
    case Interp::Constant:
      return a.value;
    case Interp::Linear:
      return a.value + (b.value - a.value) * ((t - a.time) / (b.time - a.time));
    case Interp::Hermite: {
      // Tangents are slopes per second while the basis runs on s from 0 to 1, hence the factor dt.
      float dt = b.time - a.time;
      float s = (t - a.time) / dt;
      float s2 = s * s, s3 = s2 * s;
      float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
      return h00 * a.value + h10 * dt * a.out_tangent + h01 * b.value + h11 * dt * b.in_tangent;
    }
  }
  return a.value;
}

}  // namespace engine
