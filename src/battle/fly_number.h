#pragma once
// A pooled floating battle number: plays one of the animator's fly states, adds the side offset and
// rise of the burst kinds and the jittering shadows of the critical kind, and detects the end.
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/component.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text.h"

namespace Kelmora {

class FlyNumber : public engine::Component {
  ENGINE_OBJECT(FlyNumber, engine::Component)

 public:
  float _force = 0.1f;
  engine::Handle<engine::Animator> _animator;
  engine::Handle<engine::Text> _text;
  bool _playingBuff = false;
  float _origin_size = -1;
  engine::Handle<engine::GameObject> _number, _number_mofa, _number_zhiliao, _number_wushuxing, _number_wuli,
      _tip;
  engine::Handle<engine::CanvasGroup> _group;
  bool Finish = false;

  // The clip's share at which a number counts as finished.
  static constexpr float kEndTime = 0.95f;

  void Reset();
  void FlyStraight() { Fly("Fly_Straight"); }
  void FlyBuff();
  void FlyBurst(bool left) { FlyWithBurst("Fly_Burst", left); }
  void FlyPhysics(bool left) { FlyWithBurst("Fly_Wuli", left); }
  void FlyMagic(bool left) { FlyWithBurst("Fly_Mofa", left); }
  void FlyNormal(bool left) { FlyWithBurst("Fly_Wushuxing", left); }
  void FlyHeal(bool left) { FlyWithBurst("Fly_Zhiliao", left); }
  void FlyCrit(bool left);
  void SetSize(int size);

  void Awake() override;
  void OnEnable() override { Finish = false; }
  void Update() override;
  static void Reflect(engine::ClassBuilder<FlyNumber>& c);

 private:
  bool Fly(const std::string& state);
  void FlyWithBurst(const std::string& state, bool left);
  void Offset(bool left);
  engine::Task BurstMotion(bool left);
  engine::Task CritMotion(bool left);
};

}  // namespace Kelmora
