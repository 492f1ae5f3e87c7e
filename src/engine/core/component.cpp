/*
 * Switches components on and off, hands their frame tasks to the world's scheduler and exposes
 * them to reflection. Lookups go through the scene object and return null, or an empty name, when
 * there is none.
 */
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene_changes.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(Component, "engine.Component")

Component::~Component() = default;

Transform* Component::transform() const { return game_object_ ? game_object_->transform() : nullptr; }

const std::string& Component::name() const {
  // Static, so the returned reference stays valid when there is no scene object.
  static const std::string none;
  return game_object_ ? game_object_->name() : none;
}

void Component::set_enabled(bool enabled) {
  if (lc_.enabled == enabled) return;
  lc_.enabled = enabled;
  MarkSceneChanged();
  // On an inactive object, or before Awake, only the flag is recorded and no hook runs.
  if (!game_object_ || !game_object_->activeInHierarchy() || lc_.destroyed || !lc_.awoken) return;
  // Updated before the hooks, so isActiveAndEnabled() already gives the new state inside them.
  lc_.active_and_enabled = enabled;
  if (enabled) {
    OnEnable();
    // Once Start has run, enabling again calls OnEnable alone.
    if (!lc_.started) world().QueueStart(this);
  } else {
    OnDisable();
  }
}

Component* Component::GetComponent(std::string_view type_name) const {
  return game_object_ ? game_object_->GetComponent(type_name) : nullptr;
}

TaskId Component::StartCoroutine(Task task) {
  // An id of 0 means no task was started.
  if (!game_object_ || lc_.destroyed || destroy_requested()) return 0;
  if (!game_object_->activeInHierarchy()) {
    Log::ErrorF("Failed to start a frame task on '{}': the object is inactive", name());
    return 0;
  }
  return world().tasks().Start(this, std::move(task));
}

void Component::StopCoroutine(TaskId id) {
  // world() dereferences a pointer that begins as null, so the scene object is tested first.
  if (game_object_) world().tasks().Stop(id);
}

void Component::StopAllCoroutines() {
  if (game_object_) world().tasks().StopOwnedBy(this);
}

void Component::Reflect(ClassBuilder<Component>& c) {
  c.Property("gameObject", [](Component& self) { return self.gameObject(); });
  c.Property("transform", [](Component& self) { return self.transform(); });
  c.Property("name", [](Component& self) { return self.name(); });
  c.Property("enabled", &Component::enabled, &Component::set_enabled);
  c.Property("isActiveAndEnabled", &Component::isActiveAndEnabled);
  c.MethodFn("GetComponent", [](Component& self, std::string type) { return self.GetComponent(type); });
  c.MethodFn("GetInstanceID", [](Component& self) { return self.GetInstanceID(); }).Hot();
  c.MethodFn("StopAllCoroutines", [](Component& self) { self.StopAllCoroutines(); });
}

}  // namespace engine
