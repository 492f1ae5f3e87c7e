/*
 * Handles the conversions between the Lua stack and engine::Value that the inline paths leave
 * over. Going in, tables and functions that are not value types become references held through the
 * LuaState, and a userdata must be an object proxy or a HostRef. Going out, arrays are copied into
 * new tables, objects go through the class binder, and script references return as their own Lua
 * value or are boxed in a HostRef. Unboxing yields the same shared reference, so a host value
 * survives the round trip.
 */
#include "bind/convert.h"

#include "bind/classes.h"
#include "bind/errors.h"
#include "bind/state.h"
#include "bind/value_types.h"

namespace bind {

namespace {

// A host value that is not a Lua value (a native callback, a foreign script value) carried
// through Lua as an opaque userdata; callable when it is a callback.
struct HostRef {
  static constexpr uint32_t kMagic = 0x6b726566;  // "kref"
  uint32_t magic = kMagic;
  std::shared_ptr<engine::ScriptRef> ref;
};

// The size is compared first so that the magic is read only from a block large enough to hold it;
// the magic then rules out other userdata of equal size.
HostRef* ToHostRef(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(HostRef)) return nullptr;
  auto* h = static_cast<HostRef*>(lua_touserdata(L, idx));
  return h->magic == HostRef::kMagic ? h : nullptr;
}

int HostRefGc(lua_State* L) {
  // Lua frees the block itself, so only the destructor runs here, to release the shared reference.
  if (HostRef* h = ToHostRef(L, 1)) h->~HostRef();
  return 0;
}

int HostRefCall(lua_State* L) {
  return Protect(L, [](lua_State* L) {
    HostRef* h = ToHostRef(L, 1);
    auto* callable = h ? dynamic_cast<engine::Callable*>(h->ref.get()) : nullptr;
    if (!callable) throw engine::BindError("this host value cannot be called");
    // Slot 1 holds the called userdata, so a stack of 4 values means 3 arguments, starting at
    // index 2.
    int argc = lua_gettop(L) - 1;
    ArgBuffer<> args;
    args.Fill(L, 2, argc);
    PushValue(L, callable->Call(args.span()));
    return 1;
  });
}

void PushHostRef(lua_State* L, std::shared_ptr<engine::ScriptRef> ref) {
  new (lua_newuserdata(L, sizeof(HostRef))) HostRef{HostRef::kMagic, std::move(ref)};
  // The metatable is filled only on first use in a Lua state; later calls just push the registered
  // one.
  if (luaL_newmetatable(L, "Engine.HostValue")) {
    lua_pushcfunction(L, HostRefGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, HostRefCall);
    lua_setfield(L, -2, "__call");
  }
  lua_setmetatable(L, -2);
}

void PushArray(lua_State* L, const engine::ValueArray& a) {
  lua_createtable(L, static_cast<int>(a.size()), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    PushValue(L, a[i]);
    // Lua arrays start at 1, so a[0] lands in slot 1. A nil element leaves a hole.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

}  // namespace

engine::Value ToValueSlow(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return {};
    case LUA_TBOOLEAN:
      return engine::Value(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
      return engine::Value(lua_tonumber(L, idx));
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return engine::Value(std::string(s, len));
    }
    case LUA_TFUNCTION:
    case LUA_TTABLE: {
      if (engine::Value v; ToValueType(L, idx, &v)) return v;
      LuaState* state = LuaState::From(L);
      if (!state) throw engine::BindError("a script value from an unknown Lua state");
      // Read before the push below, because a relative idx such as -2 would name another slot
      // afterwards.
      bool fn = lua_isfunction(L, idx);
      lua_pushvalue(L, idx);
      if (fn) return engine::Value(std::static_pointer_cast<engine::ScriptRef>(state->PopFunctionRef(L)));
      return engine::Value(std::static_pointer_cast<engine::ScriptRef>(state->PopTableRef(L)));
    }
    case LUA_TUSERDATA: {
      if (Proxy* p = ClassBinder::ToProxy(L, idx))
        return engine::Value(engine::ObjectRef{p->handle, p->keep});
      if (HostRef* h = ToHostRef(L, idx)) return engine::Value(h->ref);
      break;
    }
    default:
      break;
  }
  throw engine::BindError(std::string("a ") + luaL_typename(L, idx) + " value cannot be passed to the host");
}

void PushValueSlow(lua_State* L, const engine::Value& v) {
  using K = engine::Value::Kind;
  switch (v.kind()) {
    case K::Nil:
      lua_pushnil(L);
      return;
    case K::Bool:
      lua_pushboolean(L, v.AsBool());
      return;
    case K::Int:
    case K::Number:
      lua_pushnumber(L, v.AsNumber());
      return;
    case K::String: {
      const std::string& s = v.AsString();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case K::Object: {
      LuaState* state = LuaState::From(L);
      if (!state) {
        lua_pushnil(L);
        return;
      }
      state->classes().PushObject(L, *v.AsObjectRef());
      return;
    }
    case K::Array:
      PushArray(L, v.AsArray());
      return;
    case K::Script: {
      auto ref = v.AsScript();
      // An empty ref makes the cast give null and falls through to nil; if Push fails, the
      // reference is boxed instead.
      if (auto* lua = dynamic_cast<const HasLuaRef*>(ref.get()); lua && lua->lua_ref().Push(L)) return;
      if (!ref) {
        lua_pushnil(L);
        return;
      }
      PushHostRef(L, std::move(ref));
      return;
    }
    default:
      if (PushValueType(L, v)) return;
      lua_pushnil(L);
  }
}

}  // namespace bind
