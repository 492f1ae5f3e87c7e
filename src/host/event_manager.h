#pragma once
// The one bridge from host code to the scripts' event dispatcher, LuaEventManager.SendEvent.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflection.h"
#include "engine/value.h"

namespace Kelmora {

class EventManager : public engine::Object {
  ENGINE_OBJECT(EventManager, engine::Object)

 public:
  static constexpr size_t kMaxArgs = 5;

  static EventManager& instance();

  // Delivers one event to the dispatcher as (eventType, instance, args...), each argument its
  // own parameter. Dropped while no dispatcher exists, and when more than five arguments are given.
  void SendEvent(std::string_view eventType, engine::Object* instance,
                 const std::vector<engine::Value>& args = {});
  void SendEvent(std::string_view eventType, const engine::Value& instance,
                 std::span<const engine::Value> args);
  static void Send(std::string_view eventType, const std::vector<engine::Value>& args = {}) {
    instance().SendEvent(eventType, nullptr, args);
  }

  // How the dispatcher is found: the Lua host installs a lookup of LuaEventManager.SendEvent;
  // tests install their own. The result is kept once found; until then every event looks again.
  using Lookup = std::function<engine::Callback()>;
  void SetDispatcherLookup(Lookup lookup);
  // Forgets the kept dispatcher (the Lua state that owned it is gone).
  void ResetDispatcher();
  bool has_dispatcher() const { return static_cast<bool>(lua_event_bridge); }

  static void Reflect(engine::ClassBuilder<EventManager>& c);

  engine::Callback lua_event_bridge;

 private:
  void DropDispatcher();
  [[gnu::noinline]] void ResolveDispatcher();
  [[gnu::noinline]] void ReleaseRetired();
  Lookup lookup_;
  int dispatching_ = 0;
  std::vector<engine::Callback> retired_;
};

}  // namespace Kelmora
