#pragma once
// Keyframe curves: a number over time. Each key says how the segment leaving it is drawn:
// constant (holds its value), linear, or Hermite with the keys' tangents (a cubic Bezier whose
// handles sit a third of the segment along them). Before the first key and after the last the
// curve holds the end value.
#include <cstdint>
#include <vector>

namespace engine {

enum class Interp : uint8_t { Constant, Linear, Hermite };

struct Keyframe {
  float time = 0;
  float value = 0;
  float in_tangent = 0;   // slope arriving at the key (value per second)
  float out_tangent = 0;  // slope leaving it
  Interp interp = Interp::Linear;
};

class Curve {
 public:
  Curve() = default;
  // Keys in strictly increasing time order (the clip reader checks this).
  explicit Curve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {}

  // `hint` caches the segment last used: playing forward finds the next one in a step or two.
  float Evaluate(float t, uint32_t& hint) const;
  float Evaluate(float t) const {
    uint32_t hint = 0;
    return Evaluate(t, hint);
  }
  const std::vector<Keyframe>& keys() const { return keys_; }
  float end_time() const { return keys_.empty() ? 0 : keys_.back().time; }

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace engine
