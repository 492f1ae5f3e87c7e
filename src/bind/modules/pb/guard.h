#pragma once
// The one place where the module's C++ failures become Lua errors: the error text is moved
// onto the Lua stack before any C++ frame is left by a Lua error.
#include "bind/lua.h"
#include "bind/modules/pb/wire.h"

namespace bind::pb {

template <class Fn>
int Guarded(lua_State* L, Fn&& fn) {
  try {
    return fn();
  } catch (const CodecError& e) {
    luaL_where(L, 1);
    lua_pushstring(L, e.what());
    lua_concat(L, 2);
  }
  return lua_error(L);
}

}  // namespace bind::pb
