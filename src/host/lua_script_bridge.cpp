/*
 * Carries calls and table writes from the host into the Lua state. Functions are found by global
 * path or as a field of a table, then run through CallGuarded, which turns a host-side exception
 * into a log entry and an empty value. A missing function or a value that is not a Lua table also
 * ends in an empty value or no write.
 */
#include "host/lua_script_bridge.h"

#include <vector>

#include "bind/errors.h"
#include "bind/refs.h"
#include "bind/state.h"
#include "engine/core/log.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"

namespace Kelmora {

namespace {

// The text in what completes "Failed to ...", as in "Failed to set field x". A null table fails
// the cast too and gives null.
bind::LuaTable* AsLuaTable(const ScriptBridge::Table& table, const char* what) {
  auto* t = dynamic_cast<bind::LuaTable*>(table.get());
  if (!t) engine::Log::ErrorF("Failed to {}: the value is not a Lua table", what);
  return t;
}

engine::Value CallGuarded(engine::Callable& fn, std::span<const engine::Value> args) {
  // The Lua function logs its own script errors; this catches what the host side throws.
  try {
    return fn.Call(args);
  } catch (const std::exception& e) {
    bind::LogScriptError(e);
    return {};
  }
}

}  // namespace

engine::Value LuaScriptBridge::Call(const std::string& path, std::span<const engine::Value> args) {
  auto fn = state_ ? state_->GetFunction(path) : nullptr;
  return fn ? CallGuarded(*fn, args) : engine::Value();
}

engine::Value LuaScriptBridge::CallMethod(const Table& table, const std::string& method,
                                          std::span<const engine::Value> args) {
  bind::LuaTable* t = AsLuaTable(table, ("call " + method).c_str());
  if (!t) return {};
  engine::Callback fn;
  // A script value may be a table as well as a function; the cast to Callable leaves fn null for
  // one that cannot be called.
  if (engine::Value v = t->Get(method); v.kind() == engine::Value::Script)
    fn = std::dynamic_pointer_cast<engine::Callable>(v.AsScript());
  if (!fn) {
    engine::Log::ErrorF("Failed to call method '{}': the table has no such function", method);
    return {};
  }
  // The table goes first as self, as in Lua's t:method(...): arguments {a, b} are passed as {t, a,
  // b}.
  std::vector<engine::Value> with_self{engine::Value(table)};
  with_self.insert(with_self.end(), args.begin(), args.end());
  return CallGuarded(*fn, with_self);
}

void LuaScriptBridge::SetField(const Table& table, const std::string& key, const engine::Value& value) {
  if (bind::LuaTable* t = AsLuaTable(table, ("set field " + key).c_str())) t->Set(key, value);
}

void LuaScriptBridge::SetIndex(const Table& table, int64_t index, const engine::Value& value) {
  if (bind::LuaTable* t = AsLuaTable(table, "set an entry")) t->Set(index, value);
}

ScriptBridge* LuaScriptBridge::ForRunningHost() {
  GameFacade* facade = GameFacade::Instance();
  LuaManager* lua = facade ? facade->GetLuaManager() : nullptr;
  bind::LuaState* state = lua ? lua->lua() : nullptr;
  if (!state) return nullptr;
  // One bridge is shared by all callers and pointed at the current state on each request. Ask for
  // it again before use instead of keeping the pointer, because the host may close its state in
  // between.
  static LuaScriptBridge bridge;
  bridge.set_state(state);
  return &bridge;
}

}  // namespace Kelmora
