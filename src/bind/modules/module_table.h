#pragma once
#include "bind/lua.h"

namespace bind {

// Pushes a new table of `functions` and stores it as the loaded module `name`, so that
// `require(name)` finds it (and no global is made).
inline void NewModuleTable(lua_State* L, const char* name, const luaL_Reg* functions) {
  lua_newtable(L);
  luaL_register(L, nullptr, functions);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace bind
