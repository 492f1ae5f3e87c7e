/*
 * Gives battle code one way to play and query named animations, whichever component does the work.
 * SkeletonComponent looks for a live ISkeletonAnimation on the object and, failing that, adds a
 * SkeletalBridge beside the runtime's SkeletalAnimation; FindSkeleton returns the same component
 * as the interface. The bridge keeps no state and passes calls on, while ClipSkeleton answers from
 * its own lists and a per-track map.
 */
#include "battle/skeleton.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/skeleton/skeletal_animation.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ClipSkeleton, "Kelmora.ClipSkeleton")
ENGINE_DEFINE_TYPE(SkeletalBridge, "Kelmora.SkeletalBridge")

engine::Component* SkeletonComponent(const engine::GameObject* go) {
  // The search runs before the add, so a bridge made earlier is found again instead of doubled. A
  // component already marked for destruction is passed over. The const_cast is there because this
  // lookup may add a component to the object, so don't call it while looping over
  // go->components().
  if (!go) return nullptr;
  for (auto& c : go->components())
    if (dynamic_cast<ISkeletonAnimation*>(c.get()) && !c->destroy_requested()) return c.get();
  if (!go->GetComponent<engine::SkeletalAnimation>()) return nullptr;
  return const_cast<engine::GameObject*>(go)->AddComponent<SkeletalBridge>();
}

namespace {
// Looked up on every call and never cached, so a bridge whose SkeletalAnimation is gone falls back
// to neutral answers: false, 0 seconds, an empty name or scale 1.
engine::SkeletalAnimation* Runtime(const engine::Component& bridge) {
  return bridge.GetComponent<engine::SkeletalAnimation>();
}
}  // namespace

bool SkeletalBridge::HasAnimation(const std::string& name) const {
  auto* r = Runtime(*this);
  return r && r->HasAnimation(name);
}
float SkeletalBridge::AnimationDuration(const std::string& name) const {
  auto* r = Runtime(*this);
  return r ? r->GetAnimationDuration(name) : 0.0f;
}
void SkeletalBridge::SetAnimation(int track, const std::string& name, bool loop) {
  if (auto* r = Runtime(*this)) r->SetAnimation(track, name, loop);
}
std::string SkeletalBridge::CurrentAnimation(int track) const {
  auto* r = Runtime(*this);
  return r ? r->GetCurrentAnimationName(track) : std::string();
}
void SkeletalBridge::SetTrackTimeScale(int track, float scale) {
  if (auto* r = Runtime(*this)) r->SetTrackTimeScale(track, scale);
}
float SkeletalBridge::TrackTimeScale(int track) const {
  auto* r = Runtime(*this);
  return r ? r->GetTrackTimeScale(track) : 1.0f;
}
void SkeletalBridge::SetTimeScale(float scale) {
  if (auto* r = Runtime(*this)) r->timeScale = scale;
}
std::string SkeletalBridge::ConfiguredAnimation() const {
  auto* r = Runtime(*this);
  return r ? r->AnimationName : std::string();
}

ISkeletonAnimation* FindSkeleton(const engine::GameObject* go) { return AsSkeleton(SkeletonComponent(go)); }

bool ClipSkeleton::HasAnimation(const std::string& name) const {
  return std::find(Animations.begin(), Animations.end(), name) != Animations.end();
}

// Durations pairs with Animations by index and may be shorter. With Animations {"idle", "hit"} and
// Durations {1.5}, "idle" gives 1.5 and "hit" gives 0. A repeated name takes its first entry.
float ClipSkeleton::AnimationDuration(const std::string& name) const {
  auto it = std::find(Animations.begin(), Animations.end(), name);
  auto i = static_cast<size_t>(it - Animations.begin());
  return it != Animations.end() && i < Durations.size() ? Durations[i] : 0.0f;
}

// Replaces the whole track entry, so a scale set earlier goes back to 1; call SetTrackTimeScale
// after this, not before. The name is not checked against Animations.
void ClipSkeleton::SetAnimation(int track, const std::string& name, bool loop) {
  tracks_[track] = {name, loop, 1};
}

std::string ClipSkeleton::CurrentAnimation(int track) const {
  auto it = tracks_.find(track);
  return it == tracks_.end() ? std::string() : it->second.name;
}

bool ClipSkeleton::TrackLoops(int track) const {
  auto it = tracks_.find(track);
  return it != tracks_.end() && it->second.loop;
}

void ClipSkeleton::SetTrackTimeScale(int track, float scale) {
  // A track that was never set is left absent: creating it here would make the track look as if it
  // had an entry.
  if (auto it = tracks_.find(track); it != tracks_.end()) it->second.timeScale = scale;
}

float ClipSkeleton::TrackTimeScale(int track) const {
  auto it = tracks_.find(track);
  return it == tracks_.end() ? 1.0f : it->second.timeScale;
}

void ClipSkeleton::Awake() {
  // An unknown name leaves track 0 empty, though ConfiguredAnimation still returns it.
  if (!AnimationName.empty() && HasAnimation(AnimationName)) SetAnimation(0, AnimationName, Loop);
}

void ClipSkeleton::Reflect(engine::ClassBuilder<ClipSkeleton>& c) {
  // The binder uses these strings as Lua keys, so renaming one breaks the scripts that use it.
  c.Field("Animations", &ClipSkeleton::Animations);
  c.Field("Durations", &ClipSkeleton::Durations);
  c.Field("AnimationName", &ClipSkeleton::AnimationName);
  c.Field("Loop", &ClipSkeleton::Loop);
  c.Field("timeScale", &ClipSkeleton::timeScale);
  c.Method("HasAnimation", &ClipSkeleton::HasAnimation);
  c.Method("CurrentAnimation", &ClipSkeleton::CurrentAnimation);
}

}  // namespace Kelmora
