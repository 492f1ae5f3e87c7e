// SendEvent called from a script: the arguments stay on the Lua stack and reach the scripts'
// dispatcher as they are (no host values, no registry references, no copies of texts). Values
// whose crossing would change them (value types are copied, a destroyed object reads as nil) and
// every unusual call take the ordinary path.
#include "bind/classes.h"
#include "bind/stack_slots.h"
#include "bind/state.h"
#include "bind/value_types.h"
#include "host/event_manager.h"

namespace Kelmora {

namespace {

// Whether the value at `idx` reaches a Lua callee the same when passed as it is.
bool PassesAsItIs(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TBOOLEAN:
    case LUA_TNUMBER:
    case LUA_TSTRING:
    case LUA_TFUNCTION:
      return true;
    case LUA_TTABLE: {
      engine::Value v;
      return !bind::ToValueType(L, idx, &v);
    }
    case LUA_TUSERDATA: {
      bind::Proxy* p = bind::ClassBinder::ToProxy(L, idx);
      return p && p->handle.get();
    }
    default:
      return false;
  }
}

int SendEventFromScript(lua_State* L, const bind::StackCall& call) {
  auto* bus = engine::Cast<EventManager>(call.self);
  int top = lua_gettop(L);
  // The common form: (self, name, sender, list or nil), the list a plain table of at most
  // five values.
  if (!bus || top > 4 || lua_type(L, 2) != LUA_TSTRING) return call.ordinary(L, call.member);
  int count = 0;
  if (top == 4 && !lua_isnil(L, 4)) {
    if (lua_type(L, 4) != LUA_TTABLE || lua_getmetatable(L, 4)) {
      if (lua_gettop(L) > top) lua_settop(L, top);
      return call.ordinary(L, call.member);
    }
    count = static_cast<int>(lua_objlen(L, 4));
    if (count > static_cast<int>(EventManager::kMaxArgs)) return call.ordinary(L, call.member);
  }
  lua_settop(L, 4);
  bind::LuaState* state = bind::LuaState::From(L);
  if (!state) return call.ordinary(L, call.member);
  bind::StackSlots slots(L, state->core().get());
  engine::Value held[EventManager::kMaxArgs];
  engine::ArgView args[EventManager::kMaxArgs];
  for (int i = 0; i < count; ++i) {
    lua_rawgeti(L, 4, i + 1);
    int idx = 5 + i;
    if (PassesAsItIs(L, idx)) {
      args[i] = engine::ArgView(slots, idx);
    } else {
      held[i] = bind::ToValue(L, idx);
      args[i] = engine::ArgView(held[i]);
    }
  }
  engine::Value sender;
  if (!lua_isnil(L, 3)) sender = bind::ToValue(L, 3);
  size_t length = 0;
  const char* name = lua_tolstring(L, 2, &length);
  bus->SendEvent(std::string_view(name, length), sender,
                 std::span<const engine::ArgView>(args, static_cast<size_t>(count)));
  lua_pushnil(L);
  return 1;
}

}  // namespace

void EventManager::DeclareScriptPath() {
  bind::SetStackBody("Kelmora.EventManager", "SendEvent", SendEventFromScript);
}

}  // namespace Kelmora
