#pragma once
// Vector2, Vector3, Color and Quaternion as Lua values: small userdata copied on every
// crossing, with their components as fields, arithmetic and constructors under Engine.
#include "bind/lua.h"
#include "engine/reflection.h"
#include "engine/value.h"

namespace bind {

void OpenValueTypes(lua_State* L);
// False when `v` is not one of the four kinds.
bool PushValueType(lua_State* L, const engine::Value& v);
// False when the value at `idx` is none of them.
bool ToValueType(lua_State* L, int idx, engine::Value* out);
// The components of the value type of `kind` at `idx` (nil reads as the type's default); false
// when the value is something else.
bool ReadValueType(lua_State* L, int idx, engine::DirectKind kind, float* out);
// The error of a value of the wrong kind where `kind` is taken.
[[noreturn]] void ThrowNotValueType(engine::DirectKind kind, const engine::Value& got);

}  // namespace bind
