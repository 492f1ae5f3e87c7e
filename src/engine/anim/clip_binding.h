#pragma once
// A clip bound to one object tree: each curve's target is found once (by path below the
// animated object), so a frame only evaluates and writes. Targets destroyed later are skipped.
#include <memory>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/game_object.h"
#include "engine/graphics/material.h"

namespace engine {

// The events a play from `from` to `to` seconds (unwrapped, from <= to) passes: those in
// (from, to], also `from` itself when `include_from`; a looping clip's once per pass it crosses
// (at most kMaxPasses passes per call, so a huge step stays bounded).
inline constexpr int kMaxEventPasses = 64;
void CrossedEvents(const AnimationClip& clip, double from, double to, bool include_from,
                   std::vector<const ClipEvent*>& out);

class ClipBinding {
 public:
  // Finds the targets below `root`; a missing one is skipped with one warning naming it.
  void Bind(std::shared_ptr<const AnimationClip> clip, GameObject* root);
  void Reset() { *this = ClipBinding(); }
  const AnimationClip* clip() const { return clip_.get(); }
  const std::shared_ptr<const AnimationClip>& shared_clip() const { return clip_; }

  // Writes every bound curve and sprite track at clip time `t` (seconds into the clip).
  void Apply(float t);
  // Calls the events crossed between `from` and `to` seconds of play on the root's components.
  void FireEvents(double from, double to, bool include_from);

 private:
  enum class Sink : uint8_t { Transform, Rect, Object, Graphic, Renderer, Group, Material, Field };
  struct Target {
    const Curve* curve = nullptr;
    uint32_t hint = 0;
    ClipField field{};
    Sink sink{};
    int property_id = 0;
    Handle<Object> object;
    std::shared_ptr<Material> material;
    const FieldInfo* component_field = nullptr;
  };
  struct SpriteTarget {
    const SpriteTrack* track = nullptr;
    Handle<Object> object;
    bool image = false;
  };
  void Write(Target& t, float v);
  // Writes the transform curves from targets_[i] on that share its vector; returns the next index.
  size_t WriteTransform(size_t i, float time);
  std::shared_ptr<const AnimationClip> clip_;
  Handle<GameObject> root_;
  std::vector<Target> targets_;
  std::vector<SpriteTarget> sprites_;
  std::vector<const ClipEvent*> crossed_;
};

}  // namespace engine
