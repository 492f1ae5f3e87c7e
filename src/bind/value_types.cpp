#include "bind/value_types.h"

#include <cmath>
#include <cstring>

namespace bind {

namespace {

using K = engine::Value::Kind;

// All four types are up to four floats; one box type holds any of them.
struct ValueBox {
  static constexpr uint32_t kMagic = 0x6b76616c;  // "kval"
  uint32_t magic = kMagic;
  K kind;
  float f[4];
};

struct Kind {
  K kind;
  const char* lua_name;  // Engine.<name>
  int count;
  const char* components[4];
  float defaults[4];
};

constexpr Kind kKinds[] = {
    {K::Vec2, "Vector2", 2, {"x", "y"}, {0, 0}},
    {K::Vec3, "Vector3", 3, {"x", "y", "z"}, {0, 0, 0}},
    {K::Colour, "Color", 4, {"r", "g", "b", "a"}, {0, 0, 0, 1}},
    {K::Quat, "Quaternion", 4, {"x", "y", "z", "w"}, {0, 0, 0, 1}},
};

const Kind* KindOf(K k) {
  for (const Kind& d : kKinds)
    if (d.kind == k) return &d;
  return nullptr;
}

ValueBox* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(ValueBox)) return nullptr;
  auto* b = static_cast<ValueBox*>(lua_touserdata(L, idx));
  return b->magic == ValueBox::kMagic ? b : nullptr;
}

ValueBox* CheckBox(lua_State* L, int idx, K kind) {
  ValueBox* b = ToBox(L, idx);
  if (!b || b->kind != kind) luaL_typerror(L, idx, KindOf(kind)->lua_name);
  return b;
}

void PushBox(lua_State* L, K kind, const float* f) {
  auto* b = static_cast<ValueBox*>(lua_newuserdata(L, sizeof(ValueBox)));
  b->magic = ValueBox::kMagic;
  b->kind = kind;
  std::memcpy(b->f, f, sizeof b->f);
  luaL_getmetatable(L, KindOf(kind)->lua_name);
  lua_setmetatable(L, -2);
}

engine::Quaternion QuatOf(const ValueBox* b) { return {b->f[0], b->f[1], b->f[2], b->f[3]}; }
void PushQuat(lua_State* L, engine::Quaternion q) {
  float f[4] = {q.x, q.y, q.z, q.w};
  PushBox(L, K::Quat, f);
}
void PushVec3(lua_State* L, engine::Vector3 v) {
  float f[4] = {v.x, v.y, v.z, 0};
  PushBox(L, K::Vec3, f);
}

K UpKind(lua_State* L) { return static_cast<K>(lua_tointeger(L, lua_upvalueindex(1))); }

// Engine.Vector3.New(x, y, z) and Engine.Vector3(x, y, z); missing components take defaults.
int New(lua_State* L) {
  const Kind* d = KindOf(UpKind(L));
  int first = lua_istable(L, 1) && !lua_isnumber(L, 1) ? 2 : 1;  // called through __call
  float f[4] = {d->defaults[0], d->defaults[1], d->defaults[2], d->defaults[3]};
  for (int i = 0; i < d->count; ++i)
    if (!lua_isnoneornil(L, first + i)) f[i] = static_cast<float>(luaL_checknumber(L, first + i));
  PushBox(L, d->kind, f);
  return 1;
}

// Index of the component named by a one-letter key ("x", "g", ...), or -1.
int ComponentIndex(const Kind* d, const char* key, size_t len) {
  if (key && len == 1)
    for (int i = 0; i < d->count; ++i)
      if (key[0] == d->components[i][0]) return i;
  return -1;
}

int Index(lua_State* L) {
  ValueBox* b = ToBox(L, 1);
  const Kind* d = KindOf(b->kind);
  size_t len = 0;
  const char* key = lua_tolstring(L, 2, &len);
  if (int i = ComponentIndex(d, key, len); i >= 0) {
    lua_pushnumber(L, b->f[i]);
    return 1;
  }
  if (key && b->kind != K::Quat && b->kind != K::Colour && std::strcmp(key, "magnitude") == 0) {
    double s = 0;
    for (int i = 0; i < d->count; ++i) s += double(b->f[i]) * b->f[i];
    lua_pushnumber(L, std::sqrt(s));
    return 1;
  }
  if (key && b->kind == K::Quat && std::strcmp(key, "eulerAngles") == 0) {
    PushVec3(L, QuatOf(b).EulerAngles());
    return 1;
  }
  luaL_getmetatable(L, d->lua_name);
  lua_getfield(L, -1, "class");
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  return 1;
}

int NewIndex(lua_State* L) {
  ValueBox* b = ToBox(L, 1);
  const Kind* d = KindOf(b->kind);
  size_t len = 0;
  const char* key = lua_tolstring(L, 2, &len);
  if (int i = ComponentIndex(d, key, len); i >= 0) {
    b->f[i] = static_cast<float>(luaL_checknumber(L, 3));
    return 0;
  }
  return luaL_error(L, "%s has no component '%s'", d->lua_name, key ? key : "?");
}

int Combine(lua_State* L, float sign) {
  ValueBox* a = ToBox(L, 1);
  K kind = a ? a->kind : CheckBox(L, 2, K::Vec3)->kind;
  ValueBox* x = CheckBox(L, 1, kind);
  ValueBox* y = CheckBox(L, 2, kind);
  float f[4];
  for (int i = 0; i < 4; ++i) f[i] = x->f[i] + sign * y->f[i];
  PushBox(L, kind, f);
  return 1;
}
int Add(lua_State* L) { return Combine(L, 1); }
int Sub(lua_State* L) { return Combine(L, -1); }

int Mul(lua_State* L) {
  ValueBox* a = ToBox(L, 1);
  ValueBox* b = ToBox(L, 2);
  if (a && b && a->kind == K::Quat && b->kind == K::Quat) {
    PushQuat(L, QuatOf(a) * QuatOf(b));
    return 1;
  }
  if (a && b && a->kind == K::Quat && b->kind == K::Vec3) {
    PushVec3(L, QuatOf(a) * engine::Vector3{b->f[0], b->f[1], b->f[2]});
    return 1;
  }
  ValueBox* v = a ? a : b;
  if (!v || (a && b)) return luaL_error(L, "cannot multiply these values");
  float s = static_cast<float>(luaL_checknumber(L, a ? 2 : 1));
  float f[4];
  for (int i = 0; i < 4; ++i) f[i] = v->f[i] * s;
  PushBox(L, v->kind, f);
  return 1;
}

int Unm(lua_State* L) {
  ValueBox* v = ToBox(L, 1);
  float f[4];
  for (int i = 0; i < 4; ++i) f[i] = -v->f[i];
  PushBox(L, v->kind, f);
  return 1;
}

int Eq(lua_State* L) {
  ValueBox* a = ToBox(L, 1);
  ValueBox* b = ToBox(L, 2);
  lua_pushboolean(L, a && b && a->kind == b->kind && std::memcmp(a->f, b->f, sizeof a->f) == 0);
  return 1;
}

int ToString(lua_State* L) {
  ValueBox* b = ToBox(L, 1);
  const Kind* d = KindOf(b->kind);
  lua_pushstring(L, d->lua_name);
  lua_pushliteral(L, "(");
  for (int i = 0; i < d->count; ++i) {
    lua_pushfstring(L, i ? ", %f" : "%f", static_cast<double>(b->f[i]));
  }
  lua_pushliteral(L, ")");
  lua_concat(L, d->count + 3);
  return 1;
}

int Euler(lua_State* L) {
  engine::Vector3 deg{static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)),
                      static_cast<float>(luaL_checknumber(L, 3))};
  PushQuat(L, engine::Quaternion::Euler(deg));
  return 1;
}

void SetConstant(lua_State* L, K kind, const char* name, std::initializer_list<float> values) {
  float f[4] = {0, 0, 0, 0};
  int i = 0;
  for (float v : values) f[i++] = v;
  PushBox(L, kind, f);
  lua_setfield(L, -2, name);
}

}  // namespace

void OpenValueTypes(lua_State* L) {
  lua_getglobal(L, "Engine");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Engine");
  }
  for (const Kind& d : kKinds) {
    luaL_newmetatable(L, d.lua_name);
    const luaL_Reg ops[] = {{"__index", Index}, {"__newindex", NewIndex}, {"__add", Add},
                            {"__sub", Sub},     {"__mul", Mul},           {"__unm", Unm},
                            {"__eq", Eq},       {"__tostring", ToString}, {nullptr, nullptr}};
    for (const luaL_Reg* r = ops; r->name; ++r) {
      lua_pushcfunction(L, r->func);
      lua_setfield(L, -2, r->name);
    }
    lua_newtable(L);  // the class table
    lua_pushinteger(L, static_cast<lua_Integer>(d.kind));
    lua_pushcclosure(L, New, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "New");
    lua_newtable(L);
    lua_insert(L, -2);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "class");
    lua_setfield(L, -3, d.lua_name);  // Engine.<name>
    lua_pop(L, 1);
  }
  lua_getfield(L, -1, "Vector2");
  SetConstant(L, K::Vec2, "zero", {0, 0});
  SetConstant(L, K::Vec2, "one", {1, 1});
  lua_pop(L, 1);
  lua_getfield(L, -1, "Vector3");
  SetConstant(L, K::Vec3, "zero", {0, 0, 0});
  SetConstant(L, K::Vec3, "one", {1, 1, 1});
  SetConstant(L, K::Vec3, "up", {0, 1, 0});
  lua_pop(L, 1);
  lua_getfield(L, -1, "Color");
  SetConstant(L, K::Colour, "white", {1, 1, 1, 1});
  SetConstant(L, K::Colour, "black", {0, 0, 0, 1});
  SetConstant(L, K::Colour, "clear", {0, 0, 0, 0});
  lua_pop(L, 1);
  lua_getfield(L, -1, "Quaternion");
  SetConstant(L, K::Quat, "identity", {0, 0, 0, 1});
  lua_pushcfunction(L, Euler);
  lua_setfield(L, -2, "Euler");
  lua_pop(L, 2);
}

bool PushValueType(lua_State* L, const engine::Value& v) {
  float f[4] = {0, 0, 0, 0};
  switch (v.kind()) {
    case K::Vec2: {
      auto x = v.As<engine::Vector2>();
      f[0] = x.x, f[1] = x.y;
      break;
    }
    case K::Vec3: {
      auto x = v.As<engine::Vector3>();
      f[0] = x.x, f[1] = x.y, f[2] = x.z;
      break;
    }
    case K::Colour: {
      auto x = v.As<engine::Color>();
      f[0] = x.r, f[1] = x.g, f[2] = x.b, f[3] = x.a;
      break;
    }
    case K::Quat: {
      auto x = v.As<engine::Quaternion>();
      f[0] = x.x, f[1] = x.y, f[2] = x.z, f[3] = x.w;
      break;
    }
    default:
      return false;
  }
  PushBox(L, v.kind(), f);
  return true;
}

bool ToValueType(lua_State* L, int idx, engine::Value* out) {
  ValueBox* b = ToBox(L, idx);
  if (!b) return false;
  const float* f = b->f;
  switch (b->kind) {
    case K::Vec2:
      *out = engine::Vector2{f[0], f[1]};
      break;
    case K::Vec3:
      *out = engine::Vector3{f[0], f[1], f[2]};
      break;
    case K::Colour:
      *out = engine::Color{f[0], f[1], f[2], f[3]};
      break;
    case K::Quat:
      *out = engine::Quaternion{f[0], f[1], f[2], f[3]};
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace bind

namespace bind {

namespace {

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
void WithType(engine::DirectKind kind, F&& f) {
  using D = engine::DirectKind;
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

}  // namespace

bool ReadValueType(lua_State* L, int idx, engine::DirectKind kind, float* out) {
  bool ok = false;
  WithType(kind, [&](auto none) {
    using T = decltype(none);
    if (lua_isnoneornil(L, idx)) {
      Components(T{}, out);
      ok = true;
      return;
    }
    engine::Value v;
    if (!ToValueType(L, idx, &v)) return;
    if (const T* t = std::get_if<T>(&v.storage())) {
      Components(*t, out);
      ok = true;
    }
  });
  return ok;
}

void ThrowNotValueType(engine::DirectKind kind, const engine::Value& got) {
  WithType(kind, [&](auto none) { engine::FromValue<decltype(none)>(got); });
  throw engine::BindError(std::string("unexpected value kind ") + engine::Value::KindName(got.kind()));
}

}  // namespace bind
