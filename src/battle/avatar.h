/*
 * Declares two components that sit on the same object and hold handles to each other.
 * AnimationController plays clips and looks up attachment points, while AvatarController changes
 * draw order and tints and calls back into the first to pause it. The sprite handles of both are
 * filled in by AnimationController::Awake.
 */
#pragma once
// Avatars: animation and pivots (AnimationController), layering and tints (AvatarController).
#include <string>

#include "battle/skeleton.h"
#include "engine/anim/animation.h"
#include "engine/core/component.h"
#include "engine/graphics/render_model.h"

namespace Kelmora {

class AvatarController;

class AnimationController : public engine::Component {
  ENGINE_OBJECT(AnimationController, engine::Component)

 public:
  engine::Handle<engine::GameObject> pivot;
  engine::Handle<engine::Component> sa, sub_sa;  // skeletal animations
  engine::Handle<engine::Animation> fa, sub_fa;  // frame animators
  // Selects frame animators over skeletons. It is read in Awake and again by later calls, so it
  // must not change after Awake.
  bool FrameAnimation = false;
  engine::Handle<Kelmora::AvatarController> AvatarController;
  // While set, Play starts nothing and returns kShortDuration.
  bool PauseFlag = false;
  bool IsInBattle = false;

  // Returned when nothing more precise is known.
  static constexpr float kShortDuration = 0.1f;

  engine::GameObject* GetPivot(const std::string& name) const;
  bool HasPivot(const std::string& name) const { return GetPivot(name) != nullptr; }
  engine::Transform* GetBonePivot(const std::string& name) const;
  void Pause();
  void Resume();
  float Play(const std::string& name, bool loop);
  void Stop();

  void Awake() override;
  static void Reflect(engine::ClassBuilder<AnimationController>& c);

 private:
  void SetTimeScale(float s);
  engine::Handle<engine::GameObject> sprite_;
};

class AvatarController : public engine::Component {
  ENGINE_OBJECT(AvatarController, engine::Component)

 public:
  engine::Handle<engine::GameObject> sprite, sub_sprite;
  // While this is null, Pause does nothing, but tints are still applied.
  engine::Handle<AnimationController> AnimationCntroller;
  // Written by HighLight(true); both stay at -1 until the first highlight.
  int origin_layer_id = -1;
  int origin_layer_order = -1;

  // Where a highlighted avatar draws: above the cards.
  static constexpr int kHighlightOrder = 1011;

  void Pause(bool flag);
  void SetOrder(int order);
  void HighLight(bool flag);
  void TurnGold(bool flag, float duration);
  void TurnUnreal(bool flag, float duration);
  void TurnWhite(bool flag, float duration);

  static void Reflect(engine::ClassBuilder<AvatarController>& c);

 private:
  template <typename Fx>
  void Turn(bool flag, float duration);
};

}  // namespace Kelmora
