#pragma once
// The skeletal animation of a scene object: skeleton data posed by an animation state each frame,
// drawn through the object's SkeletonRenderer. Children named after bones follow those bones.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/graphics/skeleton_renderer.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_asset.h"
#include "engine/skeleton/skeleton_mesh.h"

namespace engine {

class SkeletalAnimation : public Component {
  ENGINE_OBJECT(SkeletalAnimation, Component)

 public:
  std::shared_ptr<SkeletonDataAsset> skeletonDataAsset;
  std::string initialSkinName;
  std::string AnimationName;  // played on track 0 when created
  bool loop = false;
  float timeScale = 1;  // over every track
  float scale = 0.01f;  // world units per skeleton pixel

  // (Re)builds the skeleton from the asset; false when there is no usable data.
  bool Initialize();
  bool valid() const { return skeleton_ != nullptr; }
  skel::Skeleton* skeleton() { return skeleton_.get(); }
  skel::AnimationState* state() { return state_.get(); }
  std::shared_ptr<const skel::SkeletonData> skeletonData() const { return data_; }

  bool HasAnimation(const std::string& name) const;
  // Seconds; 0 for an animation the skeleton does not have.
  float GetAnimationDuration(const std::string& name) const;
  // Both return the animation's duration, or -1 (and change nothing) when it does not exist.
  float SetAnimation(int track, const std::string& name, bool loop);
  float AddAnimation(int track, const std::string& name, bool loop, float delay);
  void ClearTrack(int track);
  std::string GetCurrentAnimationName(int track) const;
  // The current entry's own time scale (0 pauses that track); false without an entry.
  bool SetTrackTimeScale(int track, float scale);
  float GetTrackTimeScale(int track) const;
  bool SetSkin(const std::string& name);
  // Poses the skeleton at the state's current times and rebuilds the mesh (done every frame).
  void Refresh();

  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  static void Reflect(ClassBuilder<SkeletalAnimation>& c);

 private:
  void FollowBones();
  std::shared_ptr<const skel::SkeletonData> data_;
  std::unique_ptr<skel::Skeleton> skeleton_;
  std::unique_ptr<skel::AnimationState> state_;
  std::unique_ptr<skel::SkeletonMeshBuilder> builder_;
};

}  // namespace engine
