#include "host/script_bridge.h"

#include "host/lua_script_bridge.h"

namespace Kelmora {
namespace {
ScriptBridge* current = nullptr;
}

// An installed bridge (a test's) wins over the running Lua host.
ScriptBridge* ScriptBridge::Current() { return current ? current : LuaScriptBridge::ForRunningHost(); }
void ScriptBridge::SetCurrent(ScriptBridge* bridge) { current = bridge; }

}  // namespace Kelmora
