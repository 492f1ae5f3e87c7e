/*
 * Connects an asset's skeleton data to a game object: Initialize creates the skeleton and its
 * animation state, Update moves the clocks, and LateUpdate poses the bones, rebuilds the mesh and
 * places the children through Refresh. skeleton_ and state_ are created and dropped together, and
 * until they exist the playback methods do nothing or return a fallback value.
 */
#include "engine/skeleton/skeletal_animation.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(SkeletalAnimation, "engine.SkeletalAnimation")

bool SkeletalAnimation::Initialize() {
  data_ = skeletonDataAsset ? skeletonDataAsset->GetSkeletonData() : nullptr;
  // Pointers taken from skeleton() or state(), and a listener set on the state, do not survive a
  // rebuild.
  skeleton_.reset();
  state_.reset();
  if (!data_) return false;
  skeleton_ = std::make_unique<skel::Skeleton>(data_);
  state_ = std::make_unique<skel::AnimationState>(data_);
  if (!builder_) builder_ = std::make_unique<skel::SkeletonMeshBuilder>();
  // The skin has to be chosen before the setup pose, which looks attachments up through it.
  // "default" needs no call, as lookups fall back to the default skin anyway. An unknown skin or
  // animation name only warns.
  if (!initialSkinName.empty() && initialSkinName != "default" && !skeleton_->SetSkin(initialSkinName))
    Log::WarningF("Skeleton on '{}': skin '{}' could not be found", name(), initialSkinName);
  skeleton_->SetToSetupPose();
  if (!AnimationName.empty() && SetAnimation(0, AnimationName, loop) < 0)
    Log::WarningF("Skeleton on '{}': animation '{}' could not be found", name(), AnimationName);
  Refresh();
  return true;
}

void SkeletalAnimation::Awake() {
  // The renderer must exist before Initialize, whose Refresh skips building the mesh without one.
  if (!gameObject()->GetComponent<SkeletonRenderer>()) gameObject()->AddComponent<SkeletonRenderer>();
  Initialize();
}

bool SkeletalAnimation::HasAnimation(const std::string& n) const { return data_ && data_->FindAnimation(n); }

// A real animation can also last 0 seconds; HasAnimation tells the cases apart.
float SkeletalAnimation::GetAnimationDuration(const std::string& n) const {
  const skel::Animation* a = data_ ? data_->FindAnimation(n) : nullptr;
  return a ? a->duration : 0;
}

float SkeletalAnimation::SetAnimation(int track, const std::string& n, bool l) {
  if (!state_) return -1;
  auto e = state_->SetAnimation(track, n, l);
  // -1 also covers a track number out of range; a zero-length animation that was found returns 0.
  return e ? e->Duration() : -1;
}

float SkeletalAnimation::AddAnimation(int track, const std::string& n, bool l, float delay) {
  if (!state_) return -1;
  auto e = state_->AddAnimation(track, n, l, delay);
  return e ? e->Duration() : -1;
}

void SkeletalAnimation::ClearTrack(int track) {
  if (state_) state_->ClearTrack(track);
}

std::string SkeletalAnimation::GetCurrentAnimationName(int track) const {
  auto e = state_ ? state_->GetCurrent(track) : nullptr;
  return e ? e->animation->name : std::string();
}

// Acts on the entry now playing; an animation set later gets a new entry with the default scale of
// 1.
bool SkeletalAnimation::SetTrackTimeScale(int track, float s) {
  auto e = state_ ? state_->GetCurrent(track) : nullptr;
  if (!e) return false;
  e->timeScale = s;
  return true;
}

// 0 means either a paused track or an empty one.
float SkeletalAnimation::GetTrackTimeScale(int track) const {
  auto e = state_ ? state_->GetCurrent(track) : nullptr;
  return e ? e->timeScale : 0;
}

bool SkeletalAnimation::SetSkin(const std::string& n) { return skeleton_ && skeleton_->SetSkin(n); }

void SkeletalAnimation::Update() {
  // Scales multiply: 0.5 here, 1 on the state and 2 on an entry play that entry at normal speed.
  if (state_) state_->Update(static_cast<float>(world().time().deltaTime) * timeScale);
}

void SkeletalAnimation::LateUpdate() { Refresh(); }

void SkeletalAnimation::Refresh() {
  if (!skeleton_) return;
  // The order is fixed: Apply writes local values over the setup pose, and UpdateWorldTransform
  // turns them into the world values FollowBones reads. Local bone values changed by hand
  // beforehand are lost here.
  state_->Apply(*skeleton_);
  skeleton_->UpdateWorldTransform();
  if (auto* mr = gameObject()->GetComponent<SkeletonRenderer>()) builder_->Build(*skeleton_, scale, *mr);
  FollowBones();
}

void SkeletalAnimation::FollowBones() {
  // Looks at direct children only. Bone positions are in skeleton pixels, so worldX 150 at scale
  // 0.01 becomes 1.5. The child keeps its z and its own scale, while its x and y rotation are
  // reset to 0.
  for (Transform* child : transform()->children()) {
    skel::Bone* bone = skeleton_->FindBone(child->gameObject()->name());
    if (!bone) continue;
    Vector3 p = child->localPosition();
    child->set_localPosition({bone->worldX * scale, bone->worldY * scale, p.z});
    child->set_localEulerAngles({0, 0, bone->WorldRotationX()});
  }
}

// Registers the settings and the name-based controls under these strings; Initialize and Refresh
// are not among them.
void SkeletalAnimation::Reflect(ClassBuilder<SkeletalAnimation>& c) {
  c.Field("skeletonDataAsset", &SkeletalAnimation::skeletonDataAsset);
  c.Field("initialSkinName", &SkeletalAnimation::initialSkinName);
  c.Field("AnimationName", &SkeletalAnimation::AnimationName);
  c.Field("loop", &SkeletalAnimation::loop);
  c.Field("timeScale", &SkeletalAnimation::timeScale);
  c.Field("scale", &SkeletalAnimation::scale);
  c.Method("HasAnimation", &SkeletalAnimation::HasAnimation);
  c.Method("GetAnimationDuration", &SkeletalAnimation::GetAnimationDuration);
  c.Method("SetAnimation", &SkeletalAnimation::SetAnimation);
  c.Method("AddAnimation", &SkeletalAnimation::AddAnimation);
  c.Method("ClearTrack", &SkeletalAnimation::ClearTrack);
  c.Method("GetCurrentAnimationName", &SkeletalAnimation::GetCurrentAnimationName);
  c.Method("SetTrackTimeScale", &SkeletalAnimation::SetTrackTimeScale);
  c.Method("GetTrackTimeScale", &SkeletalAnimation::GetTrackTimeScale);
  c.Method("SetSkin", &SkeletalAnimation::SetSkin);
}

}  // namespace engine
