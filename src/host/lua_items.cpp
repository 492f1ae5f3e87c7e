/*
 * Makes a script instance for an item in Awake, from its collected parts and the class the scripts
 * return for ScriptName, and ends it in OnDestroy.
 */
#include "host/lua_items.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LuaItems, "Kelmora.LuaItems")

void LuaItems::Awake() {
  auto parts = CollectParts();
  if (!parts) return;
  ScriptBridge& bridge = *parts->bridge;
  engine::Value item_class = bridge.Call("UI.Manager.GetItem", std::vector<engine::Value>{ScriptName});
  engine::Value instance = bridge.Call(
      "ItemBase.PreAwake", std::vector<engine::Value>{parts->components, item_class, parts->redDots});
  // Any result that is not a script value leaves LuaTable null, and OnDestroy then does nothing.
  LuaTable = instance.kind() == engine::Value::Script ? instance.AsScript() : nullptr;
}

void LuaItems::OnDestroy() {
  ScriptBridge* bridge = ScriptBridge::Current();
  if (!LuaTable || !bridge) return;
  // The instance's own OnDestroy runs before the shared ItemBase.OnFinal; the reference is dropped
  // last because both calls need it.
  bridge->CallMethod(LuaTable, "OnDestroy", {});
  bridge->Call("ItemBase.OnFinal", std::vector<engine::Value>{LuaTable});
  LuaTable.reset();
}

void LuaItems::Reflect(engine::ClassBuilder<LuaItems>& c) {
  c.Property("LuaTable", [](LuaItems& item) { return engine::Value(item.LuaTable); });
}

}  // namespace Kelmora
