#pragma once
// What avatars and effects need of a skeletal animation. The skeletal runtime's component
// (`engine::SkeletalAnimation`) is reached through a bridge added beside it on first use;
// ClipSkeleton is a data-only implementation for templates without skeleton data.
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace Kelmora {

class ISkeletonAnimation {
 public:
  virtual ~ISkeletonAnimation() = default;
  virtual bool HasAnimation(const std::string& name) const = 0;
  // Seconds; 0 for an animation the skeleton lacks.
  virtual float AnimationDuration(const std::string& name) const = 0;
  virtual void SetAnimation(int track, const std::string& name, bool loop) = 0;
  // Empty when the track plays nothing.
  virtual std::string CurrentAnimation(int track) const = 0;
  // The time scale of the track's current entry.
  virtual void SetTrackTimeScale(int track, float scale) = 0;
  virtual float TrackTimeScale(int track) const = 0;
  // The whole skeleton's time scale.
  virtual void SetTimeScale(float scale) = 0;
  // The animation name set in the template.
  virtual std::string ConfiguredAnimation() const = 0;
};

// The skeletal animation on that object (null when it has none). For a runtime skeleton this is
// its bridge, added to the object the first time it is asked for.
ISkeletonAnimation* FindSkeleton(const engine::GameObject* go);
engine::Component* SkeletonComponent(const engine::GameObject* go);
inline ISkeletonAnimation* AsSkeleton(engine::Component* c) { return dynamic_cast<ISkeletonAnimation*>(c); }

// Named animations with their lengths and per-track state; it records what it plays.
class ClipSkeleton : public engine::Component, public ISkeletonAnimation {
  ENGINE_OBJECT(ClipSkeleton, engine::Component)

 public:
  std::vector<std::string> Animations;
  std::vector<float> Durations;
  std::string AnimationName;
  bool Loop = false;
  float timeScale = 1;

  bool HasAnimation(const std::string& name) const override;
  float AnimationDuration(const std::string& name) const override;
  void SetAnimation(int track, const std::string& name, bool loop) override;
  std::string CurrentAnimation(int track) const override;
  void SetTrackTimeScale(int track, float scale) override;
  float TrackTimeScale(int track) const override;
  void SetTimeScale(float scale) override { timeScale = scale; }
  std::string ConfiguredAnimation() const override { return AnimationName; }
  bool TrackLoops(int track) const;

  void Awake() override;
  static void Reflect(engine::ClassBuilder<ClipSkeleton>& c);

 private:
  struct Track {
    std::string name;
    bool loop = false;
    float timeScale = 1;
  };
  std::map<int, Track> tracks_;
};

// Forwards to the runtime's `engine::SkeletalAnimation` on the same object.
class SkeletalBridge : public engine::Component, public ISkeletonAnimation {
  ENGINE_OBJECT(SkeletalBridge, engine::Component)

 public:
  bool HasAnimation(const std::string& name) const override;
  float AnimationDuration(const std::string& name) const override;
  void SetAnimation(int track, const std::string& name, bool loop) override;
  std::string CurrentAnimation(int track) const override;
  void SetTrackTimeScale(int track, float scale) override;
  float TrackTimeScale(int track) const override;
  void SetTimeScale(float scale) override;
  std::string ConfiguredAnimation() const override;
  static void Reflect(engine::ClassBuilder<SkeletalBridge>&) {}
};

}  // namespace Kelmora
