#pragma once
// Hot members: small, frequent number and value-type reads (time, positions, colours, timer
// queries) that scripts call from compiled code. Their Lua functions call the host through the
// FFI, so a loop that reads them compiles into one trace instead of stopping at a C function.
// The host side runs without the Lua API and lets no exception out; when it reports a failure
// (a destroyed object, a refused argument) the wrapper calls the member's ordinary function,
// which raises the usual error.
#include "bind/lua.h"
#include "engine/core/reflection.h"

namespace bind {

// What a hot getter wrote into out[0..3] (the codes of engine::NumberResult).
enum HotResult : int {
  kHotFailed = engine::kNotNumbers,
  kHotNumber = engine::kNumberResult,
  kHotBool = engine::kBoolResult,
  kHotVec2 = engine::kVec2Result,
  kHotVec3 = engine::kVec3Result,
  kHotColour = engine::kColourResult,
  kHotQuat = engine::kQuatResult,
};

// `self` is the payload of the proxy userdata (null for a static member).
using HotGet = int (*)(const void* member, void* self, double* out);
// Returns 0 with the result in out[0], anything else when the ordinary function must run.
using HotCall = int (*)(const void* member, void* self, double* out, double a, double b, double c, double d);

// Replace the function on top of the stack (the member's ordinary one) with its hot wrapper.
// `metatable` is the stack index of the instance metatable that `self` must carry, 0 for a
// static member. Without the FFI the ordinary function stays.
void WrapHotGetter(lua_State* L, HotGet fn, const void* member, int metatable);
void WrapHotCall(lua_State* L, HotCall fn, const void* member, int metatable, int arity, bool returns);

}  // namespace bind
