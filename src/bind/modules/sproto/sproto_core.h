#pragma once
#include "bind/lua.h"

// Opens the native half of the sproto codec as the module "sproto.core".
extern "C" int luaopen_sproto_core(lua_State* L);
