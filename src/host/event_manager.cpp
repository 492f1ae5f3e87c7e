#include "host/event_manager.h"

#include <array>

#include "engine/log.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(EventManager, "Kelmora.EventManager")

EventManager& EventManager::instance() {
  static EventManager bus;
  return bus;
}

void EventManager::SetDispatcherLookup(Lookup lookup) {
  lookup_ = std::move(lookup);
  lua_event_bridge = nullptr;
}

void EventManager::ResetDispatcher() { lua_event_bridge = nullptr; }

void EventManager::SendEvent(const std::string& eventType, engine::Object* inst,
                             const std::vector<engine::Value>& args) {
  SendEvent(eventType, engine::Value(inst), std::span<const engine::Value>(args));
}

void EventManager::SendEvent(const std::string& eventType, const engine::Value& inst,
                             std::span<const engine::Value> args) {
  if (!lua_event_bridge && lookup_) lua_event_bridge = lookup_();
  if (!lua_event_bridge) return;
  if (args.size() > kMaxArgs) return;
  std::array<engine::Value, kMaxArgs + 2> call;
  call[0] = eventType;
  call[1] = inst;
  std::copy(args.begin(), args.end(), call.begin() + 2);
  lua_event_bridge->Call(std::span<const engine::Value>(call.data(), args.size() + 2));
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
