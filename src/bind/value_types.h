#pragma once
// Vector2, Vector3, Color and Quaternion as Lua values: plain tables of their components
// ({x = 1, y = 2, z = 3}) sharing one metatable per type, with their arithmetic in Lua and
// their constructors under Engine; converted to and from the host's types at every crossing.
#include "bind/lua.h"
#include "engine/core/reflection.h"
#include "engine/core/value.h"

namespace bind {

void OpenValueTypes(lua_State* L);
// False when `v` is not one of the four kinds.
bool PushValueType(lua_State* L, const engine::Value& v);
// False when the value at `idx` is none of them.
bool ToValueType(lua_State* L, int idx, engine::Value* out);
// The components of the value type of `kind` at `idx` (nil reads as the type's default); false
// when the value is something else.
bool ReadValueType(lua_State* L, int idx, engine::DirectKind kind, float* out);
// A new value of `kind` from its components.
void PushValueType(lua_State* L, engine::DirectKind kind, const float* components);
// The metatable shared by the values of `kind`; its "__new" makes one from its components.
void PushValueTypeMetatable(lua_State* L, engine::DirectKind kind);
// The error of a value of the wrong kind where `kind` is taken.
[[noreturn]] void ThrowNotValueType(engine::DirectKind kind, const engine::Value& got);

}  // namespace bind
