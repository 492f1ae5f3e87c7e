/*
 * Carries events from host code and scripts to one dispatcher callback, which an installed lookup
 * finds when an event first needs it. The SendEvent overloads differ in how the sender and
 * arguments are given and meet in Deliver, which checks the argument count and picks the borrowing
 * or the owning call. A count of deliveries under way and a list of retired callbacks let a
 * listener drop the dispatcher while it is still running.
 */
#include "host/event_manager.h"

#include "engine/core/log.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(EventManager, "Kelmora.EventManager")

EventManager& EventManager::instance() {
  static EventManager bus;
  return bus;
}

void EventManager::SetDispatcherLookup(Lookup lookup) {
  lookup_ = std::move(lookup);
  // The kept dispatcher came from the old lookup; dropping it makes the next event ask the new
  // one.
  DropDispatcher();
}

void EventManager::ResetDispatcher() { DropDispatcher(); }

namespace {

// Initialized at compile time, so it can be used during static initialization and needs no guard
// check on each send.
constinit const engine::Value kNoSender;

// Kept out of line so that the common call without a sender stays a plain jump.
template <typename A>
[[gnu::noinline]] void SendFrom(EventManager& bus, std::string_view eventType, engine::Object* inst,
                                std::span<const A> args) {
  bus.SendEvent(eventType, engine::Value(inst), args);
}

}  // namespace

void EventManager::SendEvent(std::string_view eventType, engine::Object* inst,
                             std::initializer_list<Arg> args) {
  std::span<const Arg> list(args.begin(), args.size());
  if (!inst) return Deliver(eventType, kNoSender, list);
  SendFrom(*this, eventType, inst, list);
}

void EventManager::SendEvent(std::string_view eventType, engine::Object* inst,
                             const std::vector<engine::Value>& args) {
  std::span<const engine::Value> list(args);
  if (!inst) return Deliver(eventType, kNoSender, list);
  SendFrom(*this, eventType, inst, list);
}

void EventManager::SendEvent(std::string_view eventType, const engine::Value& inst,
                             std::span<const engine::Value> args) {
  Deliver(eventType, inst, args);
}

void EventManager::SendEvent(std::string_view eventType, const engine::Value& inst,
                             std::span<const Arg> args) {
  Deliver(eventType, inst, args);
}

engine::EventCallee* EventManager::Borrowing() {
  if (bridge_seen_ != lua_event_bridge.get()) [[unlikely]] {
    bridge_seen_ = lua_event_bridge.get();
    borrowing_ = dynamic_cast<engine::EventCallee*>(lua_event_bridge.get());
  }
  return borrowing_;
}

template <typename A>
void EventManager::Deliver(std::string_view eventType, const engine::Value& inst, std::span<const A> args) {
  if (!lua_event_bridge) [[unlikely]] {
    if (!lookup_) return;
    ResolveDispatcher();
    if (!lua_event_bridge) return;
  }
  // This also bounds the fixed values array below. An event with six arguments is dropped whole,
  // not cut to five.
  if (args.size() > kMaxArgs) return;
  // A dispatcher dropped during its own call (the Lua state closed from a listener) is only
  // retired, and released once the outermost event is delivered.
  struct Depth {
    EventManager& bus;
    explicit Depth(EventManager& b) : bus(b) { ++bus.dispatching_; }
    ~Depth() {
      // A listener that sends another event raises the count to 2; the inner return lowers it to 1
      // and releases nothing, the outer one reaches 0. Being a destructor, it also runs when the
      // call throws.
      if (--bus.dispatching_ == 0 && !bus.retired_.empty()) bus.ReleaseRetired();
    }
  } depth(*this);
  if constexpr (std::is_same_v<A, Arg>) {
    if (engine::EventCallee* callee = Borrowing()) {
      callee->CallEvent(eventType, inst, args);
      return;
    }
    // Another kind of dispatcher takes owning values.
    engine::Value values[kMaxArgs];
    // The converted values live in this frame, so they last until the dispatcher returns.
    for (size_t i = 0; i < args.size(); ++i) values[i] = args[i].ToValue();
    lua_event_bridge->CallEvent(eventType, inst, std::span<const engine::Value>(values, args.size()));
  } else {
    lua_event_bridge->CallEvent(eventType, inst, args);
  }
}

void EventManager::ResolveDispatcher() { lua_event_bridge = lookup_(); }

void EventManager::ReleaseRetired() { retired_.clear(); }

void EventManager::DropDispatcher() {
  // Inside a delivery the callback may be the one now executing, so it is kept alive in the list;
  // otherwise the assignment below lets go of it at once.
  if (dispatching_ > 0 && lua_event_bridge) retired_.push_back(std::move(lua_event_bridge));
  lua_event_bridge = nullptr;
}

void EventManager::Reflect(engine::ClassBuilder<EventManager>& c) {
  // Installs the stack-based body for SendEvent; calls it does not handle itself go to the
  // ordinary method registered below.
  DeclareScriptPath();
  c.StaticProperty("instance", [] { return &EventManager::instance(); });
  // EventHandler(fn): the callback type of EventData.handler, called as fn(pSelf, EventType, args).
  c.StaticMethodFn("EventHandler", [](engine::Callback fn) {
    if (!fn) throw engine::BindError("EventHandler needs a function");
    return fn;
  });
  // SendEvent(eventType, instance, args): args is a list (a table) or nil.
  c.RawMethod("SendEvent", false, [](engine::Object* self, std::span<const engine::Value> a) {
    auto* bus = engine::Cast<EventManager>(self);
    if (!bus) throw engine::BindError("SendEvent needs the EventManager");
    static const engine::Value nil;
    const engine::Value& list = a.size() > 2 ? a[2] : nil;
    std::vector<engine::Value> args = engine::FromValue<std::vector<engine::Value>>(list);
    // A missing event type becomes an empty name and a missing instance nil, rather than an error.
    bus->SendEvent(a.empty() ? std::string() : a[0].AsString(), a.size() > 1 ? a[1] : nil, args);
    return engine::Value();
  });
}

}  // namespace Kelmora
