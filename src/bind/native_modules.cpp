#include "bind/native_modules.h"

#include "bind/modules/pb/pb.h"
#include "bind/modules/pbc/protobuf_c.h"
#include "bind/modules/sproto/sproto_core.h"
#include "engine/core/log.h"

// The openers of Debian's static Lua 5.1 module libraries.
extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_bit(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace bind {

namespace {

struct Opener {
  const char* module;
  lua_CFunction open;  // null: not in this build
};

// pb, sproto.core and protobuf.c are our own (src/bind/modules/).
// clang-format off
constexpr Opener kOpeners[] = {
    {"pb", luaopen_pb},
    {"sproto.core", luaopen_sproto_core},
    {"protobuf.c", luaopen_protobuf_c},
    {"lpeg", luaopen_lpeg},
    {"bit", luaopen_bit},
    {"socket.core", luaopen_socket_core},
};
// clang-format on

int OpenAll(lua_State* L) {
  for (const Opener& o : kOpeners) {
    if (!o.open) continue;
    lua_settop(L, 0);
    o.open(L);
    // socket.core registers itself as "socket"; keep it findable by its own name too.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, o.module);
    bool registered = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!registered && lua_gettop(L) >= 2) {
      lua_pushvalue(L, 1);
      lua_setfield(L, -2, o.module);
    }
  }
  lua_settop(L, 0);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  luaopen_cjson(L);
  lua_setfield(L, 1, "cjson");
  lua_settop(L, 1);
  luaopen_cjson_safe(L);
  lua_setfield(L, 1, "cjson.safe");
  lua_settop(L, 0);
  return 0;
}

}  // namespace

void OpenNativeModules(lua_State* L) {
  for (const Opener& o : kOpeners)
    if (!o.open)
      engine::Log::WarningF("Lua native module '{}' is not in this build; scripts that require it fail",
                            o.module);
  if (lua_cpcall(L, OpenAll, nullptr) != 0) {
    engine::Log::ErrorF("Failed to open the native Lua modules: {}", lua_tostring(L, -1));
  }
  lua_settop(L, 0);
}

}  // namespace bind
