/*
 * Finds the animator once in Awake and lets the scripts ask, through IsNormal, whether it is in
 * the "UINormal" state.
 */
#include "host/lua_ui_state.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LuaUIState, "Kelmora.LuaUIState")

void LuaUIState::Awake() { _animator = GetComponent<engine::Animator>(); }

bool LuaUIState::IsNormal() const {
  const engine::Animator* animator = _animator.get();
  return animator && animator->IsInState(0, kNormalState);
}

void LuaUIState::Reflect(engine::ClassBuilder<LuaUIState>& c) { c.Method("IsNormal", &LuaUIState::IsNormal); }

}  // namespace Kelmora
