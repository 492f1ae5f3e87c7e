#pragma once
// Tweens of a transform's position, advanced by frame time on the target's own object (so a tween
// ends with its target). The default easing is out-quad, 1 - (1 - t)^2: fast at first, settling
// gently, which suits camera moves.
#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

enum class Ease { Linear, OutQuad, InQuad, InOutQuad };
inline constexpr Ease kDefaultEase = Ease::OutQuad;
float Evaluate(Ease ease, float t);

class TweenRunner : public Component {
  ENGINE_OBJECT(TweenRunner, Component)

 public:
  // Moves `target` to `to` over `duration` seconds of frame time; `on_complete` runs once at the
  // end (also for a duration of 0, on the next frame). Replaces a move already running on it.
  static void MoveTo(Transform* target, Vector3 to, float duration, std::function<void()> on_complete = {},
                     Ease ease = kDefaultEase);
  bool moving() const { return active_; }

  void Update() override;

 private:
  Vector3 from_, to_;
  float duration_ = 0, elapsed_ = 0;
  Ease ease_ = kDefaultEase;
  std::function<void()> on_complete_;
  bool active_ = false;
};

}  // namespace engine
