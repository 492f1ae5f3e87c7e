#pragma once
#include "host/script_bridge.h"

namespace bind {
class LuaState;
}

namespace Kelmora {

// The script bridge over the Lua host's state: calls are guarded (a script error is logged
// with its traceback and yields nil), tables are the state's own.
class LuaScriptBridge : public ScriptBridge {
 public:
  explicit LuaScriptBridge(bind::LuaState* state = nullptr) : state_(state) {}
  void set_state(bind::LuaState* state) { state_ = state; }

  engine::Value Call(const std::string& path, std::span<const engine::Value> args) override;
  engine::Value CallMethod(const Table& table, const std::string& method,
                           std::span<const engine::Value> args) override;
  void SetField(const Table& table, const std::string& key, const engine::Value& value) override;
  void SetIndex(const Table& table, int64_t index, const engine::Value& value) override;

  // The bridge of the registry's running Lua host, or null when none runs.
  static ScriptBridge* ForRunningHost();

 private:
  bind::LuaState* state_;
};

}  // namespace Kelmora
