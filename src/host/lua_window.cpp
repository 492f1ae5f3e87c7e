/*
 * Passes a window's collected parts to its script class in Awake, keeping no instance here, and
 * deactivates the game object when the component is destroyed.
 */
#include "host/lua_window.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LuaWindow, "Kelmora.LuaWindow")

void LuaWindow::Awake() {
  auto parts = CollectParts();
  if (!parts) return;
  ScriptBridge& bridge = *parts->bridge;
  engine::Value window_class = bridge.Call("UI.Manager.GetWindow", std::vector<engine::Value>{ScriptName});
  bridge.Call("WindowBase.PreAwake",
              std::vector<engine::Value>{window_class, parts->components, parts->redDots});
}

void LuaWindow::OnDestroy() { gameObject()->SetActive(false); }

}  // namespace Kelmora
