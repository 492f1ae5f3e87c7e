#include "bind/refs.h"

#include <utility>

#include "bind/convert.h"
#include "bind/errors.h"
#include "bind/state.h"
#include "engine/log.h"

namespace bind {

void StateCore::Drop(int ref) {
  if (closed.load()) return;
  std::lock_guard lock(mutex_);
  dropped_.push_back(ref);
}

std::vector<int> StateCore::TakeDropped() {
  std::lock_guard lock(mutex_);
  return std::exchange(dropped_, {});
}

LuaRef::~LuaRef() { core_->Drop(ref_); }

bool LuaRef::Push(lua_State* L) const {
  LuaState* state = L ? LuaState::From(L) : nullptr;
  if (!state || state->core() != core_) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  return true;
}

namespace {

// Runs one call of `ref` with `nargs` arguments: `push` pushes them; `take` reads the results
// (at top - nresults + 1 ...). Script errors are logged and yield `fallback`.
template <typename Push, typename Take, typename R>
R Invoke(const LuaRef& ref, int nargs, int nresults, Push&& push, Take&& take, R fallback) {
  lua_State* L = ref.state();
  if (!L) {
    engine::Log::Error("Failed to call a Lua function: its Lua state is closed");
    return fallback;
  }
  int handler = 0;
  try {
    LuaState* state = ref.owner();
    handler = state->BeginCall(ref.ref(), nargs);
    push(L);
    state->FinishCall(handler, nargs, nresults);
    R result = take(L, handler);
    lua_settop(L, handler - 1);
    return result;
  } catch (const std::exception& e) {
    if (handler > 0) lua_settop(L, handler - 1);
    LogScriptError(e);
    return fallback;
  }
}

void PushArgs(lua_State* L, std::span<const engine::Value> args) {
  for (const auto& a : args) PushValue(L, a);
}

int Count(std::span<const engine::Value> args) { return static_cast<int>(args.size()); }

}  // namespace

engine::Value LuaFunction::Call(std::span<const engine::Value> args) {
  return Invoke(
      ref_, Count(args), 1, [&](lua_State* L) { PushArgs(L, args); },
      [](lua_State* L, int) { return ToValue(L, -1); }, engine::Value());
}

void LuaFunction::CallEvent(std::string_view name, const engine::Value& sender,
                            std::span<const engine::Value> args) {
  Invoke(
      ref_, Count(args) + 2, 0,
      [&](lua_State* L) {
        lua_pushlstring(L, name.data(), name.size());
        PushValue(L, sender);
        PushArgs(L, args);
      },
      [](lua_State*, int) { return true; }, false);
}

engine::ValueArray LuaFunction::CallAll(std::span<const engine::Value> args) {
  lua_State* L = ref_.state();
  if (!L) throw ScriptError("Failed to call a Lua function: its Lua state is closed");
  LuaState* state = ref_.owner();
  int handler = state->BeginCall(ref_.ref(), Count(args));
  try {
    PushArgs(L, args);
  } catch (...) {
    lua_settop(L, handler - 1);
    throw;
  }
  state->FinishCall(handler, Count(args), LUA_MULTRET);
  engine::ValueArray out;
  try {
    for (int i = handler + 1; i <= lua_gettop(L); ++i) out.push_back(ToValue(L, i));
  } catch (...) {
    lua_settop(L, handler - 1);
    throw;
  }
  lua_settop(L, handler - 1);
  return out;
}

namespace {

template <typename Key>
engine::Value TableGet(const LuaRef& ref, const Key& key) {
  lua_State* L = ref.state();
  if (!L || !ref.Push(L)) return {};
  if constexpr (std::is_same_v<Key, std::string>)
    lua_getfield(L, -1, key.c_str());
  else
    lua_rawgeti(L, -1, static_cast<int>(key));
  engine::Value v;
  try {
    v = ToValue(L, -1);
  } catch (...) {
    lua_pop(L, 2);
    throw;
  }
  lua_pop(L, 2);
  return v;
}

template <typename Key>
void TableSet(const LuaRef& ref, const Key& key, const engine::Value& value) {
  lua_State* L = ref.state();
  if (!L || !ref.Push(L)) return;
  PushValue(L, value);
  if constexpr (std::is_same_v<Key, std::string>)
    lua_setfield(L, -2, key.c_str());
  else
    lua_rawseti(L, -2, static_cast<int>(key));
  lua_pop(L, 1);
}

}  // namespace

engine::Value LuaTable::Get(const std::string& key) const { return TableGet(ref_, key); }
engine::Value LuaTable::Get(int64_t index) const { return TableGet(ref_, index); }
void LuaTable::Set(const std::string& key, const engine::Value& value) { TableSet(ref_, key, value); }
void LuaTable::Set(int64_t index, const engine::Value& value) { TableSet(ref_, index, value); }

std::shared_ptr<engine::ValueArray> LuaTable::ToArray() const {
  lua_State* L = ref_.state();
  if (!L || !ref_.Push(L)) return nullptr;
  auto out = std::make_shared<engine::ValueArray>();
  int n = static_cast<int>(lua_objlen(L, -1));
  try {
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      out->push_back(ToValue(L, -1));
      lua_pop(L, 1);
    }
  } catch (...) {
    lua_pop(L, 2);
    throw;
  }
  lua_pop(L, 1);
  return out;
}

}  // namespace bind
