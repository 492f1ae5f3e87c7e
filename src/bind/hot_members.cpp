#include "bind/hot_members.h"

#include <cstring>

#include "bind/value_types.h"

namespace bind {

namespace {

char kFactoryKey;  // its address keys the wrapper factory in the registry

// Gets (V2, V3, Color, Quaternion) raw constructors; returns the two wrapper makers.
constexpr const char* kFactory = R"lua(
local V2, V3, C, Q = ...
local ffi = require("ffi")
ffi.cdef[[
typedef int (*kelmora_hot_get)(const void*, void*, double*);
typedef int (*kelmora_hot_call)(const void*, void*, double*, double, double, double, double);
]]
local cast, new, getmetatable, type = ffi.cast, ffi.new, getmetatable, type

local function decode(k, out)
  if k == 1 then return out[0] end
  if k == 4 then return V3(out[0], out[1], out[2]) end
  if k == 5 then return C(out[0], out[1], out[2], out[3]) end
  if k == 2 then return out[0] ~= 0 end
  if k == 3 then return V2(out[0], out[1]) end
  if k == 6 then return Q(out[0], out[1], out[2], out[3]) end
  return nil
end

local function getter(fn, member, mt, slow)
  local get, m, out = cast("kelmora_hot_get", fn), cast("const void*", member), new("double[4]")
  if mt == nil then
    return function(self)
      local v = decode(get(m, nil, out), out)
      if v ~= nil then return v end
      return slow(self)
    end
  end
  return function(self)
    if getmetatable(self) == mt then
      local v = decode(get(m, self, out), out)
      if v ~= nil then return v end
    end
    return slow(self)
  end
end

local function call(fn, member, mt, slow, arity, returns)
  local run, m, out = cast("kelmora_hot_call", fn), cast("const void*", member), new("double[1]")
  local function go(self, a, b, c, d)
    if (arity >= 1 and type(a) ~= "number") or (arity >= 2 and type(b) ~= "number") or
       (arity >= 3 and type(c) ~= "number") or (arity >= 4 and type(d) ~= "number") then
      return false
    end
    return run(m, self, out, arity >= 1 and a or 0, arity >= 2 and b or 0, arity >= 3 and c or 0,
               arity >= 4 and d or 0) == 0
  end
  if mt == nil then
    return function(a, b, c, d)
      if go(nil, a, b, c, d) then
        if returns then return out[0] end
        return nil
      end
      return slow(a, b, c, d)
    end
  end
  return function(self, a, b, c, d)
    if getmetatable(self) == mt and go(self, a, b, c, d) then
      if returns then return out[0] end
      return nil
    end
    return slow(self, a, b, c, d)
  end
end

return getter, call
)lua";

// Pushes the factory's maker `which` (1 getter, 2 call), or nothing and false without the FFI.
bool PushMaker(lua_State* L, int which) {
  lua_pushlightuserdata(L, &kFactoryKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_createtable(L, 2, 0);
    if (luaL_loadbuffer(L, kFactory, std::strlen(kFactory), "=hot members") == 0) {
      using D = engine::DirectKind;
      for (D kind : {D::Vec2, D::Vec3, D::Colour, D::Quat}) {
        // The raw constructor each value type's metatable keeps.
        PushValueTypeMetatable(L, kind);
        lua_getfield(L, -1, "__new");
        lua_remove(L, -2);
      }
      if (lua_pcall(L, 4, 2, 0) == 0) {
        lua_rawseti(L, -3, 2);
        lua_rawseti(L, -2, 1);
      } else {
        lua_pop(L, 1);  // no FFI: the table stays empty
      }
    } else {
      lua_pop(L, 1);
    }
    lua_pushlightuserdata(L, &kFactoryKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, -1, which);
  lua_remove(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Pushes maker `which` and its first four arguments (fn, member, metatable or nil, the ordinary
// function on top); returns the ordinary function's index, or 0 without the FFI.
int Begin(lua_State* L, int which, void* fn, const void* member, int metatable) {
  int slow = lua_gettop(L);
  if (metatable < 0) metatable = slow + metatable + 1;
  if (!PushMaker(L, which)) return 0;
  lua_pushlightuserdata(L, fn);
  lua_pushlightuserdata(L, const_cast<void*>(member));
  if (metatable)
    lua_pushvalue(L, metatable);
  else
    lua_pushnil(L);
  lua_pushvalue(L, slow);
  return slow;
}

}  // namespace

void WrapHotGetter(lua_State* L, HotGet fn, const void* member, int metatable) {
  int slow = Begin(L, 1, reinterpret_cast<void*>(fn), member, metatable);
  if (!slow) return;
  lua_call(L, 4, 1);
  lua_replace(L, slow);
}

void WrapHotCall(lua_State* L, HotCall fn, const void* member, int metatable, int arity, bool returns) {
  int slow = Begin(L, 2, reinterpret_cast<void*>(fn), member, metatable);
  if (!slow) return;
  lua_pushinteger(L, arity);
  lua_pushboolean(L, returns);
  lua_call(L, 6, 1);
  lua_replace(L, slow);
}

}  // namespace bind
