#pragma once
// Runs Lua snippets in a real binding state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bind/errors.h"
#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/log.h"

namespace testsupport {

// A state whose start-up warnings (native modules not in this build) stay out of the test log.
inline std::unique_ptr<bind::LuaState> NewState() {
  engine::ScopedLogCapture quiet;
  return std::make_unique<bind::LuaState>();
}

// Runs `code`; returns its first result as a string ("nil" when none). Script errors throw.
inline std::string RunLua(bind::LuaState& state, const std::string& code) {
  lua_State* L = state.L();
  int top = lua_gettop(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0) {
    std::string e = lua_tostring(L, -1);
    lua_settop(L, top);
    throw bind::ScriptError(e);
  }
  state.Call(0, 1);
  lua_getglobal(L, "tostring");
  lua_insert(L, -2);
  lua_call(L, 1, 1);
  std::string out = lua_tostring(L, -1);
  lua_settop(L, top);
  return out;
}

}  // namespace testsupport
