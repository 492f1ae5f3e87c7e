#include "engine/anim/animation.h"

#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(Animation, "engine.Animation")

void Animation::Awake() {
  for (size_t i = 0; i < Clips.size(); ++i) AddClip(Clips[i], i < ClipLengths.size() ? ClipLengths[i] : 0.0f);
}

void Animation::AddClip(const std::string& name, float length, bool loop) {
  AnimationState& s = states_[name];
  s.name = name;
  s.length = length;
  s.loop = loop;
}

AnimationState* Animation::GetState(const std::string& name) {
  auto it = states_.find(name);
  return it == states_.end() ? nullptr : &it->second;
}

bool Animation::Play(const std::string& name) {
  AnimationState* target = GetState(name);
  if (!target) return false;
  for (auto& [n, s] : states_)
    if (&s != target) s.enabled = false;
  target->enabled = true;
  playing_ = name;
  return true;
}

void Animation::Stop() {
  for (auto& [n, s] : states_) {
    s.enabled = false;
    s.time = 0;
  }
  playing_.clear();
}

void Animation::Sample() {
  last_sample_.clear();
  for (const auto& [n, s] : states_)
    if (s.enabled) last_sample_.emplace_back(n, s.time);
}

void Animation::Update() {
  AnimationState* s = playing_.empty() ? nullptr : GetState(playing_);
  if (!s) return;
  s->time += static_cast<float>(world().time().deltaTime) * s->speed;
  if (s->loop || s->time < s->length) return;
  s->time = s->length;
  s->enabled = false;
  playing_.clear();
}

void Animation::Reflect(ClassBuilder<Animation>& c) {
  c.Field("Clips", &Animation::Clips);
  c.Field("ClipLengths", &Animation::ClipLengths);
  c.Method("Play", &Animation::Play);
  c.Method("Stop", &Animation::Stop);
  c.Method("IsPlaying", &Animation::IsPlaying);
  c.Property("isPlaying", &Animation::isPlaying);
}

}  // namespace engine
