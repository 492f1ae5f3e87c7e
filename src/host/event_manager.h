#pragma once
// The one bridge from host code to the scripts' event dispatcher, LuaEventManager.SendEvent.
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/arg_view.h"
#include "engine/core/reflection.h"
#include "engine/core/value.h"

namespace Kelmora {

class EventManager : public engine::Object {
  ENGINE_OBJECT(EventManager, engine::Object)

 public:
  static constexpr size_t kMaxArgs = 5;
  using Arg = engine::ArgView;

  static EventManager& instance();

  // Delivers one event to the dispatcher as (eventType, instance, args...), each argument its
  // own parameter. Dropped while no dispatcher exists, and when more than five arguments are given.
  // The list form borrows its arguments (texts are not copied but into Lua, nothing is
  // allocated); it is what a braced list of arguments picks.
  void SendEvent(std::string_view eventType, engine::Object* instance, std::initializer_list<Arg> args);
  void SendEvent(std::string_view eventType, engine::Object* instance,
                 const std::vector<engine::Value>& args);
  void SendEvent(std::string_view eventType, const engine::Value& instance,
                 std::span<const engine::Value> args);
  void SendEvent(std::string_view eventType, const engine::Value& instance, std::span<const Arg> args);
  static void Send(std::string_view eventType, std::initializer_list<Arg> args = {}) {
    instance().SendEvent(eventType, nullptr, args);
  }
  static void Send(std::string_view eventType, const std::vector<engine::Value>& args) {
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
  template <typename A>
  void Deliver(std::string_view eventType, const engine::Value& inst, std::span<const A> args);
  void DropDispatcher();
  // Scripts' SendEvent passes its arguments on from the Lua stack (event_manager_script.cpp).
  static void DeclareScriptPath();
  [[gnu::noinline]] void ResolveDispatcher();
  [[gnu::noinline]] void ReleaseRetired();
  // The dispatcher's borrowing path (a script function has one), worked out once per dispatcher.
  engine::EventCallee* Borrowing();
  Lookup lookup_;
  int dispatching_ = 0;
  std::vector<engine::Callback> retired_;
  const engine::Callable* bridge_seen_ = nullptr;
  engine::EventCallee* borrowing_ = nullptr;
};

}  // namespace Kelmora
