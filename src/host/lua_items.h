#pragma once
#include "host/script_bound_behaviour.h"

namespace Kelmora {

// Binds an item template to a script instance, kept until the item is destroyed.
class LuaItems : public ScriptBoundBehaviour {
  ENGINE_OBJECT(LuaItems, ScriptBoundBehaviour)

 public:
  ScriptBridge::Table LuaTable;

  void Awake() override;
  void OnDestroy() override;
  static void Reflect(engine::ClassBuilder<LuaItems>& c);
};

}  // namespace Kelmora
