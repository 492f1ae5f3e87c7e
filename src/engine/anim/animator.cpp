#include "engine/anim/animator.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(Animator, "engine.Animator")

void Animator::Awake() {
  if (!DefaultState.empty()) Play(DefaultState);
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
  if (!States.empty() && std::find(States.begin(), States.end(), state) == States.end()) {
    Log::WarningF("Animator on '{}': state '{}' could not be found", name(), state);
    return;
  }
  layers_[layer] = {state, normalizedTime};
}

const Animator::Layer* Animator::FindLayer(int layer) const {
  auto it = layers_.find(layer);
  return it == layers_.end() ? nullptr : &it->second;
}

std::string Animator::GetCurrentStateName(int layer) const {
  const Layer* l = FindLayer(layer);
  return l ? l->state : std::string();
}

float Animator::GetCurrentNormalizedTime(int layer) const {
  const Layer* l = FindLayer(layer);
  return l ? l->normalizedTime : 0.0f;
}

float Animator::StateLength(const std::string& state) const {
  auto it = std::find(States.begin(), States.end(), state);
  auto i = static_cast<size_t>(it - States.begin());
  return i < StateLengths.size() ? StateLengths[i] : 0.0f;
}

void Animator::Update() {
  auto dt = static_cast<float>(world().time().deltaTime) * speed;
  for (auto& [index, layer] : layers_)
    if (float length = StateLength(layer.state); length > 0) layer.normalizedTime += dt / length;
}

void Animator::Reflect(ClassBuilder<Animator>& c) {
  c.Field("DefaultState", &Animator::DefaultState);
  c.Field("States", &Animator::States);
  c.Field("StateLengths", &Animator::StateLengths);
  c.Field("speed", &Animator::speed);
  c.MethodFn("Play", [](Animator& a, const std::string& state) { a.Play(state); });
  c.Method("GetCurrentStateName", &Animator::GetCurrentStateName);
  c.Method("GetCurrentNormalizedTime", &Animator::GetCurrentNormalizedTime);
}

}  // namespace engine
