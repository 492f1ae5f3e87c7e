/*
 * Installs itself as the current script bridge for as long as it lives: the constructor sets it
 * and the destructor sets null, so a test keeps one alive around the host code it runs. A call is
 * first recorded, then answered by the handler stored under its path. Table writes and method
 * calls go straight to the FakeTable behind the handle, which is cast without a check, so the
 * tables passed in must come from NewTable.
 */
#pragma once
// A script side without Lua: tables are C++ maps, calls are recorded and answered from a table
// of handlers, so the host's half of the hand-over can be checked on its own.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/script_bridge.h"

namespace testsupport {

struct FakeTable : engine::ScriptRef {
  explicit FakeTable(std::string label) : label(std::move(label)) {}
  std::string label;
  std::map<std::string, engine::Value> fields;
  std::map<int64_t, engine::Value> items;
};

class FakeScriptBridge : public Kelmora::ScriptBridge {
 public:
  struct CallRecord {
    std::string path;  // "table:method" for method calls
    std::vector<engine::Value> args;
  };
  using Handler = std::function<engine::Value(std::span<const engine::Value>)>;

  FakeScriptBridge() {
    // Labels count up from empty1 for each bridge, so tables made by separate calls can be told
    // apart in recorded method paths. The handler captures this and so must not outlive the
    // bridge.
    handlers["Utility.GetEmptyTable"] = [this](auto) {
      return engine::Value(NewTable("empty" + std::to_string(++made_)));
    };
    Kelmora::ScriptBridge::SetCurrent(this);
  }
  ~FakeScriptBridge() override { Kelmora::ScriptBridge::SetCurrent(nullptr); }

  static std::shared_ptr<FakeTable> NewTable(std::string label) {
    return std::make_shared<FakeTable>(std::move(label));
  }
  static FakeTable& TableOf(const engine::Value& v) {
    return *std::static_pointer_cast<FakeTable>(v.AsScript());
  }

  engine::Value Call(const std::string& path, std::span<const engine::Value> args) override {
    // Recorded before the lookup, so a path without a handler still shows up in calls; its result
    // is nil.
    calls.push_back({path, {args.begin(), args.end()}});
    auto it = handlers.find(path);
    return it == handlers.end() ? engine::Value() : it->second(args);
  }
  engine::Value CallMethod(const Table& table, const std::string& method,
                           std::span<const engine::Value> args) override {
    // Methods are not looked up in handlers: a method call on the table labelled card is recorded
    // as card:OnDestroy and gives nil.
    calls.push_back({static_cast<FakeTable&>(*table).label + ":" + method, {args.begin(), args.end()}});
    return {};
  }
  void SetField(const Table& table, const std::string& key, const engine::Value& value) override {
    auto& fields = static_cast<FakeTable&>(*table).fields;
    // Assigning nil removes the key, as in a Lua table, so the map's size counts only keys that
    // hold a value.
    if (value.is_nil())
      fields.erase(key);
    else
      fields[key] = value;
  }
  void SetIndex(const Table& table, int64_t index, const engine::Value& value) override {
    auto& items = static_cast<FakeTable&>(*table).items;
    if (value.is_nil())
      items.erase(index);
    else
      items[index] = value;
  }

  std::vector<std::string> CallPaths() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.path);
    return out;
  }

  std::map<std::string, Handler> handlers;
  std::vector<CallRecord> calls;

 private:
  int made_ = 0;
};

}  // namespace testsupport
