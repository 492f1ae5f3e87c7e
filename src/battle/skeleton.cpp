#include "battle/skeleton.h"

#include <algorithm>

namespace Kelmora {

ENGINE_DEFINE_TYPE(ClipSkeleton, "Kelmora.ClipSkeleton")

engine::Component* SkeletonComponent(const engine::GameObject* go) {
  if (!go) return nullptr;
  for (auto& c : go->components())
    if (dynamic_cast<ISkeletonAnimation*>(c.get())) return c.get();
  return nullptr;
}

ISkeletonAnimation* FindSkeleton(const engine::GameObject* go) { return AsSkeleton(SkeletonComponent(go)); }

bool ClipSkeleton::HasAnimation(const std::string& name) const {
  return std::find(Animations.begin(), Animations.end(), name) != Animations.end();
}

float ClipSkeleton::AnimationDuration(const std::string& name) const {
  auto it = std::find(Animations.begin(), Animations.end(), name);
  auto i = static_cast<size_t>(it - Animations.begin());
  return it != Animations.end() && i < Durations.size() ? Durations[i] : 0.0f;
}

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
  if (auto it = tracks_.find(track); it != tracks_.end()) it->second.timeScale = scale;
}

float ClipSkeleton::TrackTimeScale(int track) const {
  auto it = tracks_.find(track);
  return it == tracks_.end() ? 1.0f : it->second.timeScale;
}

void ClipSkeleton::Awake() {
  if (!AnimationName.empty() && HasAnimation(AnimationName)) SetAnimation(0, AnimationName, Loop);
}

void ClipSkeleton::Reflect(engine::ClassBuilder<ClipSkeleton>& c) {
  c.Field("Animations", &ClipSkeleton::Animations);
  c.Field("Durations", &ClipSkeleton::Durations);
  c.Field("AnimationName", &ClipSkeleton::AnimationName);
  c.Field("Loop", &ClipSkeleton::Loop);
  c.Field("timeScale", &ClipSkeleton::timeScale);
  c.Method("HasAnimation", &ClipSkeleton::HasAnimation);
  c.Method("CurrentAnimation", &ClipSkeleton::CurrentAnimation);
}

}  // namespace Kelmora
