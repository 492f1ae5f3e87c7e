/*
 * Starts a debugger by requiring its module in the script state and calling the module's start
 * function with the loopback address and a port. Exceptions raised on the way are logged and
 * turned into a false result, and the Lua stack ends at its entry height either way.
 */
#include "devtools/debug_hook.h"

#include <filesystem>

#include "bind/errors.h"
#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/log.h"

namespace devtools {

bool AttachDebugger(bind::LuaState& lua, const std::string& module, int port) {
  // The system folder is added only when no search path finds socket yet, so a copy that the
  // scripts bring is used instead.
  if (!lua.loader().FindModule("socket") && std::filesystem::is_directory(kSystemLuaFolder))
    lua.loader().AddSearchPath(kSystemLuaFolder, false);
  lua_State* L = lua.L();
  const int top = lua_gettop(L);
  try {
    lua.Require(module);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_getfield(L, -1, module.c_str());
    if (!lua_istable(L, -1)) throw bind::ScriptError("the module returned no table");
    lua_getfield(L, -1, "start");
    if (!lua_isfunction(L, -1)) throw bind::ScriptError("the module has no start function");
    lua_pushstring(L, "127.0.0.1");
    lua_pushinteger(L, port);
    lua.Call(2, 0);
  } catch (const std::exception& e) {
    lua_settop(L, top);
    engine::Log::ErrorF("Failed to attach the debugger '{}' on port {}: {}", module, port, e.what());
    return false;
  }
  lua_settop(L, top);
  engine::Log::InfoF("Debugger '{}' started for 127.0.0.1:{}", module, port);
  return true;
}

}  // namespace devtools
