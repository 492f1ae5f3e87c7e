/*
 * Moves an object's position over time: MoveTo fills in the object's runner, adding one if needed,
 * and the runner's Update eases the position until the end.
 */
#include "engine/anim/tween.h"

#include <algorithm>

#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(TweenRunner, "engine.TweenRunner")

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InQuad:
      return t * t;
    case Ease::InOutQuad:
      // The halves meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
  return t;
}

void TweenRunner::MoveTo(Transform* target, Vector3 to, float duration, std::function<void()> on_complete,
                         Ease ease) {
  if (!target) return;
  GameObject* go = target->gameObject();
  auto* runner = go->GetComponent<TweenRunner>();
  if (!runner) runner = go->AddComponent<TweenRunner>();
  // A move still running is overwritten from here on, and its callback is dropped without being
  // called.
  runner->from_ = target->position();
  runner->to_ = to;
  runner->duration_ = std::max(duration, 0.0f);
  runner->elapsed_ = 0;
  runner->ease_ = ease;
  runner->on_complete_ = std::move(on_complete);
  runner->active_ = true;
}

void TweenRunner::Update() {
  if (!active_) return;
  elapsed_ += float(world().time().deltaTime);
  float t = duration_ <= 0 ? 1 : elapsed_ / duration_;
  float k = Evaluate(ease_, t);
  transform()->set_position(from_ + (to_ - from_) * k);
  if (t < 1) return;
  transform()->set_position(to_);
  // The state is cleared before the call, so the callback can start another MoveTo on this object.
  active_ = false;
  auto done = std::move(on_complete_);
  on_complete_ = nullptr;
  if (done) done();
}

}  // namespace engine
