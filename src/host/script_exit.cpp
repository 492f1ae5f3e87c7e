#include "host/script_exit.h"

#include "bind/errors.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

namespace Kelmora {
namespace {

// Runs before every Lua instruction once a script has exited: whatever caught the exit, the
// script goes no further.
void StopEveryInstruction(lua_State* L, lua_Debug*) { luaL_error(L, "os.exit: the client is quitting"); }

// os.exit([code]): true means 0 and false 1, as in later Lua versions; default 0.
int OsExit(lua_State* L) {
  int code = 0;
  if (lua_isboolean(L, 1))
    code = lua_toboolean(L, 1) ? 0 : 1;
  else
    code = static_cast<int>(luaL_optinteger(L, 1, 0));
  engine::Log::InfoF("os.exit({}) from a script: quitting", code);
  bind::SetExitUnwinding(true);
  engine::Application::Quit(code);
  lua_sethook(L, StopEveryInstruction, LUA_MASKCOUNT, 1);
  return luaL_error(L, "os.exit(%d): the client is quitting", code);
}

}  // namespace

void ScriptExit::Install(lua_State* L) {
  lua_getglobal(L, "os");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, OsExit);
    lua_setfield(L, -2, "exit");
  }
  lua_pop(L, 1);
}

void ScriptExit::Finish(lua_State* L) {
  if (!bind::ExitUnwinding()) return;
  lua_sethook(L, nullptr, 0, 0);
  bind::SetExitUnwinding(false);
}

}  // namespace Kelmora
