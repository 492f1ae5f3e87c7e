#include "host/event_manager.h"

#include "engine/log.h"

namespace Kelmora {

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
  if (!lua_event_bridge && lookup_) lua_event_bridge = lookup_();
  if (!lua_event_bridge) return;
  if (args.size() > kMaxArgs) return;
  std::vector<engine::Value> call;
  call.reserve(args.size() + 2);
  call.emplace_back(eventType);
  call.emplace_back(inst);
  call.insert(call.end(), args.begin(), args.end());
  lua_event_bridge->Call(call);
}

}  // namespace Kelmora
