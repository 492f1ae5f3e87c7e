#pragma once
#include "bind/lua.h"

namespace bind {

// Opens the native Lua modules, in the host's fixed order: pb, sproto.core, protobuf.c, lpeg,
// bit, socket.core; then stores cjson and cjson.safe in package.loaded. A module this build
// does not have is logged once as a warning and skipped. Leaves the stack empty.
void OpenNativeModules(lua_State* L);

}  // namespace bind
