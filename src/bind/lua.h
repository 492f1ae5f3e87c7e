#pragma once
// LuaJIT's C API, for the binding layer's own files only.
#include <lua.hpp>
