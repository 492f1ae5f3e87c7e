#include "host/event_manager.h"

#include "engine/log.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(EventManager, "Kelmora.EventManager")

EventManager& EventManager::instance() {
  static EventManager bus;
  return bus;
}

void EventManager::SetDispatcherLookup(Lookup lookup) {
  lookup_ = std::move(lookup);
  DropDispatcher();
}

void EventManager::ResetDispatcher() { DropDispatcher(); }

void EventManager::SendEvent(std::string_view eventType, engine::Object* inst,
                             const std::vector<engine::Value>& args) {
  static const engine::Value nil;
  if (!inst) return SendEvent(eventType, nil, std::span<const engine::Value>(args));
  SendEvent(eventType, engine::Value(inst), std::span<const engine::Value>(args));
}

void EventManager::SendEvent(std::string_view eventType, const engine::Value& inst,
                             std::span<const engine::Value> args) {
  if (!lua_event_bridge && lookup_) lua_event_bridge = lookup_();
  if (!lua_event_bridge) return;
  if (args.size() > kMaxArgs) return;
  // A dispatcher dropped during its own call (the Lua state closed from a listener) is only
  // retired, and released once the outermost event is delivered.
  struct Depth {
    EventManager& bus;
    explicit Depth(EventManager& b) : bus(b) { ++bus.dispatching_; }
    ~Depth() {
      if (--bus.dispatching_ == 0) bus.retired_.clear();
    }
  } depth(*this);
  lua_event_bridge->CallEvent(eventType, inst, args);
}

void EventManager::DropDispatcher() {
  if (dispatching_ > 0 && lua_event_bridge) retired_.push_back(std::move(lua_event_bridge));
  lua_event_bridge = nullptr;
}

void EventManager::Reflect(engine::ClassBuilder<EventManager>& c) {
  c.StaticProperty("instance", [] { return &EventManager::instance(); });
  // SendEvent(eventType, instance, args): args is a list (a table) or nil.
  c.RawMethod("SendEvent", false, [](engine::Object* self, std::span<const engine::Value> a) {
    auto* bus = engine::Cast<EventManager>(self);
    if (!bus) throw engine::BindError("SendEvent needs the EventManager");
    static const engine::Value nil;
    const engine::Value& list = a.size() > 2 ? a[2] : nil;
    std::vector<engine::Value> args = engine::FromValue<std::vector<engine::Value>>(list);
    bus->SendEvent(a.empty() ? std::string() : a[0].AsString(), a.size() > 1 ? a[1] : nil, args);
    return engine::Value();
  });
}

}  // namespace Kelmora
