#pragma once
#include "host/script_bound_behaviour.h"

namespace Kelmora {

// Binds a window template to its script class when the window is made.
class LuaWindow : public ScriptBoundBehaviour {
  ENGINE_OBJECT(LuaWindow, ScriptBoundBehaviour)

 public:
  void Awake() override;
  // The window's script is not told: closing a window is the scripts' own business.
  void OnDestroy() override;
};

}  // namespace Kelmora
