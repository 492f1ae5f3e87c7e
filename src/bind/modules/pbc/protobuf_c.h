#pragma once
#include "bind/lua.h"

// Opens the native half of the pbc codec as the module "protobuf.c".
extern "C" int luaopen_protobuf_c(lua_State* L);
