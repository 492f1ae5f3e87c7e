#pragma once
// The one bridge from host code to the scripts' event dispatcher.
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/value.h"

namespace Kelmora {

class EventManager {
 public:
  static constexpr size_t kMaxArgs = 5;

  static EventManager& instance();

  // Delivers one event to the dispatcher as (eventType, instance, args...). Dropped while no
  // dispatcher exists, and when more than five arguments are given.
  void SendEvent(const std::string& eventType, engine::Object* instance,
                 const std::vector<engine::Value>& args = {});
  static void Send(const std::string& eventType, const std::vector<engine::Value>& args = {}) {
    instance().SendEvent(eventType, nullptr, args);
  }

  // How the dispatcher is found: the Lua host installs a lookup of LuaEventManager.SendEvent;
  // tests install their own. The result is kept once found.
  using Lookup = std::function<engine::Callback()>;
  void SetDispatcherLookup(Lookup lookup);
  // Forgets the kept dispatcher (the Lua state that owned it is gone).
  void ResetDispatcher();
  bool has_dispatcher() const { return static_cast<bool>(lua_event_bridge); }

  engine::Callback lua_event_bridge;

 private:
  Lookup lookup_;
};

}  // namespace Kelmora
