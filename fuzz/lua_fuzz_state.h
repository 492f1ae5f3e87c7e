#pragma once
// The Lua state a script-module fuzz target runs its Lua side in: one per process, opened at
// initialisation with the module under test and a global naming its fixture, then `script` run.
#include <cstdio>
#include <cstdlib>

#include "bind/lua.h"
#include "engine/core/log.h"

namespace fuzzsupport {

inline lua_State*& FuzzState() {
  static lua_State* L = nullptr;
  return L;
}

// Aborts when the script fails: a target that cannot set up must not report a clean run.
inline lua_State* OpenFuzzState(lua_CFunction open_module, const char* global, const char* value,
                                const char* script) {
  engine::Log::SetConsoleEnabled(false);
  lua_State* L = FuzzState() = luaL_newstate();
  luaL_openlibs(L);
  open_module(L);
  lua_settop(L, 0);
  lua_pushstring(L, value);
  lua_setglobal(L, global);
  if (luaL_dostring(L, script) != 0) {
    std::fprintf(stderr, "fuzz setup failed: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  // The state's memory is LuaJIT's own, which the leak checker does not scan: close it.
  std::atexit([] { lua_close(FuzzState()); });
  return L;
}

}  // namespace fuzzsupport
