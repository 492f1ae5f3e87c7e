#pragma once
// What script-bound components need from the script side: calls by global name and tables they
// can fill. The running Lua host's state answers by default; tests install their own bridge.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/core/value.h"

namespace Kelmora {

class ScriptBridge {
 public:
  using Table = std::shared_ptr<engine::ScriptRef>;

  virtual ~ScriptBridge() = default;

  // Calls the function at a dotted global path ("UI.Manager.GetWindow"). A missing function or
  // an error inside it is logged by the bridge and yields nil.
  virtual engine::Value Call(const std::string& path, std::span<const engine::Value> args) = 0;
  // table:method(args...); a missing method is logged and yields nil.
  virtual engine::Value CallMethod(const Table& table, const std::string& method,
                                   std::span<const engine::Value> args) = 0;
  // table[key] = value; a nil value removes the key, as in Lua.
  virtual void SetField(const Table& table, const std::string& key, const engine::Value& value) = 0;
  virtual void SetIndex(const Table& table, int64_t index, const engine::Value& value) = 0;

  // The installed bridge, else the running Lua host's; null while no script state runs.
  static ScriptBridge* Current();
  // Null removes an installed bridge.
  static void SetCurrent(ScriptBridge* bridge);
};

}  // namespace Kelmora
