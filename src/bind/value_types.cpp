/*
 * Carries the engine's vectors, colours and quaternions into Lua and back as plain tables of named
 * numbers. OpenValueTypes has to run first on a state: its script builds one metatable per type,
 * and each is filed in the registry under the address of its marker. Values going out are
 * flattened to floats and given that metatable; values coming in are recognised by the marker
 * inside it and read back by component name. The order of kKinds, of the markers and of the
 * script's results must agree.
 */
#include "bind/value_types.h"

#include <cstdint>
#include <cstring>

#include "bind/errors.h"

namespace bind {

namespace {

using K = engine::Value::Kind;
using D = engine::DirectKind;

// One row per value type, found by either enum. Entries of components beyond count are null, so
// loops must stop at count.
struct Kind {
  K kind;
  D direct;
  const char* lua_name;  // Engine.<name>
  int count;
  const char* components[4];
};

// Row i belongs to kMarkers[i] and to markers[i + 1] in the script, so a row can't be moved alone.
constexpr Kind kKinds[] = {
    {K::Vec2, D::Vec2, "Vector2", 2, {"x", "y"}},
    {K::Vec3, D::Vec3, "Vector3", 3, {"x", "y", "z"}},
    {K::Colour, D::Colour, "Color", 4, {"r", "g", "b", "a"}},
    {K::Quat, D::Quat, "Quaternion", 4, {"x", "y", "z", "w"}},
};

// The address of kMarkers[i] is stored at [1] of the metatable of kKinds[i] (and keys that
// metatable in the registry): one raw read tells a value type and its kind.
char kMarkers[4];

const Kind* KindOf(K k) {
  for (const Kind& d : kKinds)
    if (d.kind == k) return &d;
  return nullptr;
}
const Kind* KindOf(D k) {
  for (const Kind& d : kKinds)
    if (d.direct == k) return &d;
  return nullptr;
}
int IndexOf(const Kind* d) { return static_cast<int>(d - kKinds); }

// The kind of the value type at `idx`, or null.
const Kind* TableKind(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return nullptr;
  lua_rawgeti(L, -1, 1);
  // lua_touserdata gives null for a value that is not userdata, which fails the range check below.
  // The pointers are compared as integers because C++ leaves the order of unrelated pointers
  // unspecified.
  auto marker = reinterpret_cast<uintptr_t>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  auto first = reinterpret_cast<uintptr_t>(kMarkers);
  if (marker < first || marker >= first + 4) return nullptr;
  // A marker at first + 2 gives kKinds[2], the Color row.
  return &kKinds[marker - first];
}

void ReadComponents(lua_State* L, int idx, const Kind* d, float* out) {
  // Each lua_getfield leaves its value on the stack, so a relative index would drift. With five
  // values on the stack, -1 becomes 5 and stays right.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  for (int i = 0; i < d->count; ++i) {
    lua_getfield(L, idx, d->components[i]);
    // A component that is missing or can't be converted reads as 0; lua_tonumber raises no error.
    out[i] = static_cast<float>(lua_tonumber(L, -1));
  }
  lua_pop(L, d->count);
}

void PushComponents(lua_State* L, const Kind* d, const float* f) {
  lua_createtable(L, 0, d->count);
  for (int i = 0; i < d->count; ++i) {
    lua_pushnumber(L, f[i]);
    lua_setfield(L, -2, d->components[i]);
  }
  // Without a prior OpenValueTypes this lookup gives nil, and the table would be left without its
  // type.
  lua_pushlightuserdata(L, &kMarkers[IndexOf(d)]);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_setmetatable(L, -2);
}

}  // namespace

void PushValueTypeMetatable(lua_State* L, D kind) {
  lua_pushlightuserdata(L, &kMarkers[IndexOf(KindOf(kind))]);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

namespace {

// Flattens an engine value in the order of its kKinds row, writing only as many floats as the type
// has.
template <typename T>
void Components(const T& v, float* out) {
  if constexpr (std::is_same_v<T, engine::Vector2>) {
    out[0] = v.x, out[1] = v.y;
  } else if constexpr (std::is_same_v<T, engine::Vector3>) {
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
  } else if constexpr (std::is_same_v<T, engine::Color>) {
    out[0] = v.r, out[1] = v.g, out[2] = v.b, out[3] = v.a;
  } else {
    out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w;
  }
}

// Calls f(T{}) for the engine type of `kind`.
template <typename F>
void WithType(D kind, F&& f) {
  // Turns a runtime kind into a compile-time type: callers take T from the argument with decltype,
  // or use the default value itself.
  switch (kind) {
    case D::Vec2:
      return f(engine::Vector2{});
    case D::Vec3:
      return f(engine::Vector3{});
    case D::Colour:
      return f(engine::Color{});
    default:
      return f(engine::Quaternion{});
  }
}

engine::Quaternion CheckQuat(lua_State* L, int idx) {
  const Kind* d = TableKind(L, idx);
  // luaL_typerror leaves by a Lua error and does not return, so d is the quaternion row below.
  if (!d || d->kind != K::Quat) luaL_typerror(L, idx, "Quaternion");
  float f[4];
  ReadComponents(L, idx, d, f);
  return {f[0], f[1], f[2], f[3]};
}

void PushVec3(lua_State* L, engine::Vector3 v) {
  float f[4] = {v.x, v.y, v.z, 0};
  PushComponents(L, KindOf(K::Vec3), f);
}
void PushQuat(lua_State* L, engine::Quaternion q) {
  float f[4] = {q.x, q.y, q.z, q.w};
  PushComponents(L, KindOf(K::Quat), f);
}

// The rotations are the engine's own, so that scripts and host agree to the last bit.
int Euler(lua_State* L) {
  PushQuat(L, engine::Quaternion::Euler({static_cast<float>(luaL_checknumber(L, 1)),
                                         static_cast<float>(luaL_checknumber(L, 2)),
                                         static_cast<float>(luaL_checknumber(L, 3))}));
  return 1;
}
int EulerAngles(lua_State* L) {
  // The script installs this as the getter of eulerAngles, so reading that field calls it with the
  // quaternion table.
  PushVec3(L, CheckQuat(L, 1).EulerAngles());
  return 1;
}
int QuatMul(lua_State* L) {
  engine::Quaternion a = CheckQuat(L, 1);
  // The right operand picks the result: a Vector3 gives a Vector3, and anything else must be a
  // quaternion or CheckQuat raises. The script's quatmul turns plain numbers away beforehand.
  const Kind* d = TableKind(L, 2);
  if (d && d->kind == K::Vec3) {
    float f[4];
    ReadComponents(L, 2, d, f);
    PushVec3(L, a * engine::Vector3{f[0], f[1], f[2]});
    return 1;
  }
  PushQuat(L, a * CheckQuat(L, 2));
  return 1;
}

// The script side: each kind's arithmetic generated from one template, so that every operator
// reads and writes the components by name (and compiles to plain table code).
constexpr const char* kValueTypes = R"lua(
local Engine, markers, H = ...
local setmetatable, type, tonumber, format, sqrt = setmetatable, type, tonumber, string.format, math.sqrt

local function each(comps, pattern, sep)
  local out = {}
  for i, c in ipairs(comps) do out[i] = (pattern:gsub("@", c)) end
  return table.concat(out, sep or ", ")
end

local function generate(comps)
  local src = "local mt, setmetatable = ... " ..
    "local function new(" .. each(comps, "@") .. ") return setmetatable({" .. each(comps, "@ = @") .. "}, mt) end " ..
    "mt.__add = function(a, b) return new(" .. each(comps, "a.@ + b.@") .. ") end " ..
    "mt.__sub = function(a, b) return new(" .. each(comps, "a.@ - b.@") .. ") end " ..
    "mt.__unm = function(a) return new(" .. each(comps, "-a.@") .. ") end " ..
    "mt.__eq = function(a, b) return " .. each(comps, "a.@ == b.@", " and ") .. " end " ..
    "local function scale(a, s) return new(" .. each(comps, "a.@ * s") .. ") end " ..
    "local function unpack(a) return " .. each(comps, "a.@") .. " end " ..
    "return new, scale, unpack"
  return assert(loadstring(src, "=Engine value types"))
end

local function number(v, default, i, name)
  if v == nil then return default end
  local n = tonumber(v)
  if n == nil then
    error(format("bad argument #%d to '%s' (number expected, got %s)", i, name, type(v)), 3)
  end
  return n
end

local function define(name, marker, comps, defaults, constants, computed, mul)
  local mt = { marker, __name = "Engine." .. name }
  local new, scale, unpack = generate(comps)(mt, setmetatable)
  mt.__new = new
  local class = {}
  local ctor = name .. ".New"
  local function make(a, b, c, d)
    return new(number(a, defaults[1], 1, ctor), number(b, defaults[2], 2, ctor),
               number(c, defaults[3], 3, ctor), number(d, defaults[4], 4, ctor))
  end
  class.New = make
  mt.__mul = mul or function(a, b)
    if type(b) == "number" then return scale(a, b) end
    if type(a) == "number" then return scale(b, a) end
    error("cannot multiply these values", 2)
  end
  local fmt = name .. "(" .. each(comps, "%f") .. ")"
  mt.__tostring = function(a) return format(fmt, unpack(a)) end
  mt.__index = function(t, k)
    local get = computed[k]
    if get ~= nil then return get(t) end
    return class[k]
  end
  setmetatable(class, {
    __call = function(_, a, b, c, d) return make(a, b, c, d) end,
    -- Constants are fresh values: a script may change the one it got.
    __index = function(_, k)
      local c = constants[k]
      if c ~= nil then return new(c[1], c[2], c[3], c[4]) end
    end,
  })
  Engine[name] = class
  return mt
end

local function quatmul(a, b)
  if type(a) == "number" or type(b) == "number" then error("cannot multiply these values", 2) end
  return H.QuatMul(a, b)
end

local Quaternion = define("Quaternion", markers[4], {"x", "y", "z", "w"}, {0, 0, 0, 1},
  { identity = {0, 0, 0, 1} }, { eulerAngles = H.EulerAngles }, quatmul)
rawget(Engine, "Quaternion").Euler = H.Euler
return define("Vector2", markers[1], {"x", "y"}, {0, 0}, { zero = {0, 0}, one = {1, 1} },
              { magnitude = function(t) return sqrt(t.x * t.x + t.y * t.y) end }),
       define("Vector3", markers[2], {"x", "y", "z"}, {0, 0, 0},
              { zero = {0, 0, 0}, one = {1, 1, 1}, up = {0, 1, 0} },
              { magnitude = function(t) return sqrt(t.x * t.x + t.y * t.y + t.z * t.z) end }),
       define("Color", markers[3], {"r", "g", "b", "a"}, {0, 0, 0, 1},
              { white = {1, 1, 1, 1}, black = {0, 0, 0, 1}, clear = {0, 0, 0, 0} }, {}),
       Quaternion
)lua";

}  // namespace

void OpenValueTypes(lua_State* L) {
  // Loaded first because lua_call expects the function below its arguments, which follow in the
  // order the script unpacks them: Engine, markers, helpers.
  if (luaL_loadbuffer(L, kValueTypes, std::strlen(kValueTypes), "=Engine value types") != 0) lua_error(L);
  lua_getglobal(L, "Engine");
  // An existing Engine table is extended, not replaced. lua_setglobal consumes the copy, so the
  // table itself stays as the first argument.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Engine");
  }
  lua_createtable(L, 4, 0);
  for (int i = 0; i < 4; ++i) {
    lua_pushlightuserdata(L, &kMarkers[i]);
    lua_rawseti(L, -2, i + 1);
  }
  const luaL_Reg helpers[] = {
      {"Euler", Euler}, {"EulerAngles", EulerAngles}, {"QuatMul", QuatMul}, {nullptr, nullptr}};
  lua_newtable(L);
  for (const luaL_Reg* r = helpers; r->name; ++r) {
    lua_pushcfunction(L, r->func);
    lua_setfield(L, -2, r->name);
  }
  lua_call(L, 3, 4);  // the metatables of Vector2, Vector3, Color, Quaternion
  // Quaternion's metatable is the last result and so on top, hence the loop down from 3.
  // lua_insert puts the key beneath the metatable, as lua_rawset needs, and four passes leave the
  // stack as it was found.
  for (int i = 3; i >= 0; --i) {
    lua_pushlightuserdata(L, &kMarkers[i]);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
}

bool PushValueType(lua_State* L, const engine::Value& v) {
  const Kind* d = KindOf(v.kind());
  // Nothing has been pushed in this case, so the caller has nothing to pop.
  if (!d) return false;
  float f[4] = {0, 0, 0, 0};
  WithType(d->direct, [&](auto none) {
    using T = decltype(none);
    Components(v.As<T>(), f);
  });
  PushComponents(L, d, f);
  return true;
}

bool ToValueType(lua_State* L, int idx, engine::Value* out) {
  const Kind* d = TableKind(L, idx);
  if (!d) return false;
  float f[4];
  ReadComponents(L, idx, d, f);
  // Only the first d->count floats were filled, and each case reads just those.
  switch (d->kind) {
    case K::Vec2:
      *out = engine::Vector2{f[0], f[1]};
      break;
    case K::Vec3:
      *out = engine::Vector3{f[0], f[1], f[2]};
      break;
    case K::Colour:
      *out = engine::Color{f[0], f[1], f[2], f[3]};
      break;
    default:
      *out = engine::Quaternion{f[0], f[1], f[2], f[3]};
      break;
  }
  return true;
}

bool ReadValueType(lua_State* L, int idx, D kind, float* out) {
  // A missing argument counts as nil. The object from WithType is default-constructed, so these
  // defaults are the engine's, not those of the script's New.
  if (lua_isnoneornil(L, idx)) {
    WithType(kind, [&](auto none) { Components(none, out); });
    return true;
  }
  const Kind* d = TableKind(L, idx);
  // Kinds are not converted: a Color is refused where a Quaternion is wanted, though both have
  // four components.
  if (!d || d->direct != kind) return false;
  ReadComponents(L, idx, d, out);
  return true;
}

void PushValueType(lua_State* L, D kind, const float* components) {
  PushComponents(L, KindOf(kind), components);
}

void ThrowNotValueType(D kind, const engine::Value& got) {
  // Tried first so that an error raised by FromValue reaches the caller; the throw below covers a
  // conversion that succeeds, since this function must not return.
  WithType(kind, [&](auto none) { engine::FromValue<decltype(none)>(got); });
  throw engine::BindError(std::string("unexpected value kind ") + engine::Value::KindName(got.kind()));
}

}  // namespace bind
