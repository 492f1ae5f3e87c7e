#pragma once
#include "engine/anim/animator.h"
#include "engine/core/component.h"

namespace Kelmora {

// Tells the scripts whether a window's animator rests in its normal state.
class LuaUIState : public engine::Component {
  ENGINE_OBJECT(LuaUIState, engine::Component)

 public:
  static constexpr const char* kNormalState = "UINormal";

  engine::Handle<engine::Animator> _animator;

  // False without an animator.
  bool IsNormal() const;

  void Awake() override;
  static void Reflect(engine::ClassBuilder<LuaUIState>& c);
};

}  // namespace Kelmora
