#pragma once
// Opener of the `pb` script module (protocol-buffer schemas and messages) and its submodules
// pb.slice, pb.buffer, pb.conv and pb.io; each is stored in package.loaded under its name.
#include "bind/lua.h"

extern "C" int luaopen_pb(lua_State* L);
