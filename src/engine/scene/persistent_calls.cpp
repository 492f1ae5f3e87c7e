/*
 * Runs event listeners by looking up methods by name at call time. The outer loop turns each
 * target into one object or a set of components, and CallOn does the lookup and the call and tells
 * whether a method was found.
 */
#include "engine/scene/persistent_calls.h"

#include <exception>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Calls `method` on `o` when its class has it with no or one parameter; false when it does not.
bool CallOn(Object& o, const std::string& method, const Value& arg, const std::string& owner) {
  const MethodInfo* m = o.GetType().FindMethod(method, 1);
  if (!m || m->is_static || m->arity > 1) return false;
  try {
    if (m->arity == 0)
      m->call(&o, {});
    else
      m->call(&o, std::span<const Value>(&arg, 1));
  } catch (const std::exception& e) {
    Log::ErrorF("{}: '{}.{}' failed: {}", owner, o.GetType().name(), method, e.what());
  }
  // True even when the method threw, so that the caller does not also warn about a missing method.
  return true;
}

}  // namespace

void InvokePersistentCalls(const std::vector<Handle<Object>>& targets,
                           const std::vector<std::string>& methods, const Value& arg,
                           const std::string& owner) {
  // Copied: a call may change the wiring or destroy targets.
  std::vector<Handle<Object>> held = targets;
  std::vector<std::string> names = methods;
  for (size_t i = 0; i < held.size(); ++i) {
    Object* t = held[i].get();
    if (!t) continue;
    if (i >= names.size() || names[i].empty()) {
      Log::WarningF("{}: listener {} names no method", owner, i + 1);
      continue;
    }
    bool called = false;
    if (auto* go = Cast<GameObject>(t)) {
      std::vector<Handle<Component>> comps;
      for (const auto& c : go->components()) comps.emplace_back(c.get());
      // Handles, not pointers: a method called on one component may destroy the next, which is
      // then skipped.
      for (const Handle<Component>& h : comps)
        if (Component* c = h.get()) called = CallOn(*c, names[i], arg, owner) || called;
    } else {
      called = CallOn(*t, names[i], arg, owner);
    }
    // Reached only when no method ran for this entry, so `t` cannot have been destroyed by it.
    if (!called)
      Log::WarningF("{}: listener {}: '{}' has no method '{}' taking the value or nothing", owner, i + 1,
                    t->name(), names[i]);
  }
}

}  // namespace engine
