/*
 * Keeps a set of named states and moves the playing one forward each frame. Awake fills the states
 * from the template data and may start the default clip; AddClip can add or replace states later.
 * Play only sets flags and the playing name, and the next Update advances the time, applies the
 * pose and fires events. Sample is separate from this path: it poses the enabled states without
 * advancing them.
 */
#include "engine/anim/animation.h"

#include <algorithm>

#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(Animation, "engine.Animation")
ENGINE_DEFINE_TYPE(AnimationState, "engine.AnimationState")

void AnimationState::Reflect(ClassBuilder<AnimationState>& c) {
  c.ReadOnlyField("name", &AnimationState::name);
  c.ReadOnlyField("length", &AnimationState::length);
  c.Field("time", &AnimationState::time);
  c.Field("speed", &AnimationState::speed);
  c.Field("weight", &AnimationState::weight);
  c.Field("enabled", &AnimationState::enabled);
  c.Field("loop", &AnimationState::loop);
  c.Property("normalizedTime", &AnimationState::normalizedTime, &AnimationState::set_normalizedTime);
}

void Animation::Awake() {
  // Names and lengths are paired by index. A name without a length gets 0, so its state ends in
  // the first Update after Play unless its speed is negative.
  for (size_t i = 0; i < Clips.size(); ++i) AddClip(Clips[i], i < ClipLengths.size() ? ClipLengths[i] : 0.0f);
  for (const auto& c : clips)
    if (c) AddClip(c, c->name());
  // The default clip need not be listed among the clips; it gets its state here, as Play would not
  // find it otherwise.
  if (clip && !GetState(clip->name())) AddClip(clip, clip->name());
  if (clip && playAutomatically) Play(clip->name());
}

void Animation::AddClip(const std::string& name, float length, bool loop) {
  // An existing state object is reused, so pointers handed out earlier stay valid and its time,
  // speed and weight are kept.
  auto& s = states_[name];
  if (!s) s = std::make_shared<AnimationState>();
  s->name = name;
  s->length = length;
  s->loop = loop;
}

void Animation::AddClip(std::shared_ptr<AnimationClip> c, const std::string& name) {
  if (!c) return;
  AddClip(name, c->length, c->loop);
  states_[name]->clip = std::move(c);
  // Dropping the binding makes the next Pose bind again, even when the same clip is added a second
  // time.
  states_[name]->binding_.Reset();
}

AnimationState* Animation::GetState(const std::string& name) { return GetStateShared(name).get(); }

std::shared_ptr<AnimationState> Animation::GetStateShared(const std::string& name) {
  auto it = states_.find(name);
  return it == states_.end() ? nullptr : it->second;
}

bool Animation::Play(const std::string& name) {
  AnimationState* target = GetState(name);
  if (!target) return false;
  // The other states are disabled but not rewound, so each resumes where it was when played again.
  for (auto& [n, s] : states_)
    if (s.get() != target) s->enabled = false;
  target->enabled = true;
  // Marks the first Update after Play; the flag is handed to FireEvents and cleared there.
  target->fresh_ = true;
  playing_ = name;
  return true;
}

bool Animation::Play() { return clip && Play(clip->name()); }

void Animation::Stop() {
  for (auto& [n, s] : states_) {
    s->enabled = false;
    s->time = 0;
  }
  playing_.clear();
}

void Animation::Stop(const std::string& name) {
  AnimationState* s = GetState(name);
  if (!s) return;
  s->enabled = false;
  s->time = 0;
  // Stopping a state that is not the playing one must leave the playing name alone.
  if (playing_ == name) playing_.clear();
}

void Animation::Pose(AnimationState& s) {
  if (!s.clip) return;
  // Binding is put off until the first pose and repeated only when the state's clip has changed.
  if (s.binding_.clip() != s.clip.get()) s.binding_.Bind(s.clip, gameObject());
  // A looping state maps its time into the clip through LocalTime; any other is held at the ends.
  // With a clip of 2 seconds, a time of 2.5 poses at 2.0 and a time of -1 at 0.
  s.binding_.Apply(s.loop ? s.clip->LocalTime(s.time) : std::clamp(s.time, 0.0f, s.clip->length));
}

void Animation::Sample() {
  last_sample_.clear();
  for (const auto& [n, s] : states_)
    if (s->enabled && s->weight > 0) {
      // The weight only decides whether a state is applied and is not passed on, so where two
      // states move the same thing, the later name has the last word.
      Pose(*s);
      last_sample_.emplace_back(n, s->time);
    }
}

void Animation::Update() {
  // The local shared pointer keeps the state valid through the event call and the checks after it.
  std::shared_ptr<AnimationState> s = playing_.empty() ? nullptr : GetStateShared(playing_);
  if (!s) return;
  float from = s->time;
  bool fresh = s->fresh_;
  s->fresh_ = false;
  s->time += static_cast<float>(world().time().deltaTime) * s->speed;
  // With a length of 1.0, a time of 0.95 and a step of 0.1, the time passes the end at 1.05 and is
  // set back to 1.0, so the last pose is exactly the end of the clip. Looping states are never
  // ended here.
  bool ended = !s->loop && s->time >= s->length;
  if (ended) s->time = s->length;
  Pose(*s);
  // A negative speed moves the time backwards, and then no events fire.
  if (s->clip && s->time >= from) s->binding_.FireEvents(from, s->time, fresh);
  // An event may have played another state.
  if (!ended || playing_ != s->name) return;
  s->enabled = false;
  playing_.clear();
}

void Animation::Reflect(ClassBuilder<Animation>& c) {
  c.Field("clips", &Animation::clips);
  c.Field("clip", &Animation::clip);
  c.Field("playAutomatically", &Animation::playAutomatically);
  c.Field("Clips", &Animation::Clips);
  c.Field("ClipLengths", &Animation::ClipLengths);
  c.MethodFn("Play", [](Animation& a, const std::string& name) { return a.Play(name); });
  c.MethodFn("Play", [](Animation& a) { return a.Play(); });
  c.MethodFn("Stop", [](Animation& a) { a.Stop(); });
  c.MethodFn("Stop", [](Animation& a, const std::string& name) { a.Stop(name); });
  c.Method("Sample", &Animation::Sample);
  c.Method("IsPlaying", &Animation::IsPlaying);
  c.Property("isPlaying", &Animation::isPlaying);
  c.MethodFn("GetState", [](Animation& a, const std::string& name) { return a.GetStateShared(name); });
  c.MethodFn("AddClip", [](Animation& a, std::shared_ptr<AnimationClip> clip, const std::string& name) {
    a.AddClip(std::move(clip), name);
  });
}

}  // namespace engine
