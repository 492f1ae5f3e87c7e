/*
 * Lets the host call Lua functions and read or write Lua tables through registry references. Calls
 * into scripts share one stack layout: BeginCall pushes the traceback handler and the function,
 * the arguments follow, and FinishCall leaves the results above the handler, whose index is the
 * mark for cleaning up. Call and CallEvent go through Invoke, which logs script errors, while
 * CallAll throws them. Dropping a reference touches only a queue guarded by a mutex, which
 * LuaState::ReleaseDropped empties later.
 */
#include "bind/refs.h"

#include <utility>

#include "bind/convert.h"
#include "bind/errors.h"
#include "bind/stack_slots.h"
#include "bind/state.h"
#include "engine/core/log.h"

namespace bind {

// Makes no Lua call, so a thread that does not own the state may drop a reference. Once the state
// is closed its registry is gone too, and there is no slot left to queue.
void StateCore::Drop(int ref) {
  if (closed.load()) return;
  std::lock_guard lock(mutex_);
  dropped_.push_back(ref);
}

std::vector<int> StateCore::TakeDropped() {
  std::lock_guard lock(mutex_);
  // Moves the whole queue out under the lock, so the caller releases the slots without holding the
  // mutex.
  return std::exchange(dropped_, {});
}

LuaRef::~LuaRef() { core_->Drop(ref_); }

// A registry index means something only in the state that issued it, so the cores are compared
// first. A coroutine of the same state passes, because LuaState::From reads the registry all its
// threads share.
bool LuaRef::Push(lua_State* L) const {
  LuaState* state = L ? LuaState::From(L) : nullptr;
  if (!state || state->core() != core_) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  return true;
}

int LuaState::BeginCall(int function_ref, int nargs) {
  lua_State* L = this->L();
  // Lua keeps LUA_MINSTACK free slots above the base of every C call (and of the main thread),
  // so the stack needs growing only beyond that.
  int top = lua_gettop(L);
  // The 2 counts the handler and the function. With an empty stack and a LUA_MINSTACK of 20, up to
  // 18 arguments need no growth.
  if (top + nargs + 2 > LUA_MINSTACK && !lua_checkstack(L, nargs + 2)) [[unlikely]]
    ThrowStackFull();
  lua_rawgeti(L, LUA_REGISTRYINDEX, traceback_ref_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, function_ref);
  return top + 1;
}

void LuaState::FinishCall(int handler, int nargs, int nresults) {
  if (lua_pcall(L(), nargs, nresults, handler) != 0) [[unlikely]]
    ThrowCallError(handler);
}

namespace {

// Runs one call of `ref` with `nargs` arguments: `push` pushes them; `take` reads the results
// (at top - nresults + 1 ...). Script errors are logged and yield `fallback`; a call nested
// too deeply throws NestedCallError to the script that made it.
template <typename Push, typename Take, typename R>
R Invoke(const LuaRef& ref, int nargs, int nresults, Push&& push, Take&& take, R fallback) {
  lua_State* L = ref.state();
  if (!L) [[unlikely]] {
    engine::Log::Error("Failed to call a Lua function: its Lua state is closed");
    return fallback;
  }
  // Stands outside the try block, so its exceptions reach the calling script instead of being
  // logged here as a failed call.
  NestedCall nested(*ref.core());
  // Zero means BeginCall has not returned and left nothing to pop.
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
    // FinishCall has already popped down to here if the script failed; this covers exceptions from
    // `push` and `take`.
    if (handler > 0) lua_settop(L, handler - 1);
    LogScriptError(e);
    return fallback;
  }
}

void PushArgs(lua_State* L, const StateCore*, std::span<const engine::Value> args) {
  for (const auto& a : args) PushValue(L, a);
}

[[gnu::noinline]] void PushObjectArg(lua_State* L, engine::Object* o) { PushValue(L, engine::Value(o)); }

[[gnu::noinline]] void PushForeignSlot(lua_State* L, const engine::ArgView& a) { PushValue(L, a.ToValue()); }

void PushArgs(lua_State* L, const StateCore* core, std::span<const engine::ArgView> args) {
  for (const engine::ArgView& a : args) {
    switch (a.kind()) {
      case engine::ArgView::Number:
        lua_pushnumber(L, a.number());
        break;
      case engine::ArgView::Text:
        lua_pushlstring(L, a.text().data(), a.text().size());
        break;
      case engine::ArgView::Bool:
        lua_pushboolean(L, a.boolean());
        break;
      case engine::ArgView::Instance:
        PushObjectArg(L, a.object());
        break;
      case engine::ArgView::Borrowed:
        PushValue(L, a.value());
        break;
      // A slot of this same state is pushed directly. PushTo pushes nothing when it refuses, so
      // the fallback through an owning Value still adds exactly one argument.
      case engine::ArgView::Slot:
        if (!StackSlots::PushTo(L, core, a)) PushForeignSlot(L, a);
        break;
      default:
        lua_pushnil(L);
    }
  }
}

template <typename Arg>
void CallEventWith(const LuaRef& ref, std::string_view name, const engine::Value& sender,
                   std::span<const Arg> args) {
  // The extra two arguments are the event name and the sender: an event with 3 arguments calls the
  // function with 5. The bool result only gives Invoke something to return.
  Invoke(
      ref, static_cast<int>(args.size()) + 2, 0,
      [&](lua_State* L) {
        lua_pushlstring(L, name.data(), name.size());
        if (sender.kind() == engine::Value::Nil)
          lua_pushnil(L);
        else
          PushValue(L, sender);
        PushArgs(L, ref.core(), args);
      },
      [](lua_State*, int) { return true; }, false);
}

int Count(std::span<const engine::Value> args) { return static_cast<int>(args.size()); }

}  // namespace

engine::Value LuaFunction::Call(std::span<const engine::Value> args) {
  return Invoke(
      ref_, Count(args), 1, [&](lua_State* L) { PushArgs(L, ref_.core(), args); },
      [](lua_State* L, int) { return ToValue(L, -1); }, engine::Value());
}

void LuaFunction::CallEvent(std::string_view name, const engine::Value& sender,
                            std::span<const engine::Value> args) {
  CallEventWith(ref_, name, sender, args);
}

void LuaFunction::CallEvent(std::string_view name, const engine::Value& sender,
                            std::span<const engine::ArgView> args) {
  CallEventWith(ref_, name, sender, args);
}

engine::ValueArray LuaFunction::CallAll(std::span<const engine::Value> args) {
  lua_State* L = ref_.state();
  if (!L) throw ScriptError("Failed to call a Lua function: its Lua state is closed");
  LuaState* state = ref_.owner();
  NestedCall nested(*ref_.core());
  // May stay outside the try block because BeginCall pushes nothing when it throws.
  int handler = state->BeginCall(ref_.ref(), Count(args));
  try {
    PushArgs(L, ref_.core(), args);
  } catch (...) {
    lua_settop(L, handler - 1);
    throw;
  }
  state->FinishCall(handler, Count(args), LUA_MULTRET);
  engine::ValueArray out;
  try {
    // With LUA_MULTRET only the handler's index tells where the results start: a handler at 1 and
    // three results means slots 2 to 4.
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
  // String keys go through lua_getfield and so honour __index; integer keys are read raw.
  if constexpr (std::is_same_v<Key, std::string>)
    lua_getfield(L, -1, key.c_str());
  else
    lua_rawgeti(L, -1, static_cast<int>(key));
  engine::Value v;
  try {
    v = ToValue(L, -1);
  } catch (...) {
    // Drops both the value read and the table below it.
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
  // The store has already popped the value, so only the table is left.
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
  // The length is taken once, before the loop. For {10, 20, 30} it is 3, and Lua index 1 lands at
  // position 0 of the result.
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
