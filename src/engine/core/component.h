#pragma once
// Components carry the lifecycle hooks the player loop calls; see docs/architecture.md for the order.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/core/component_pool.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "engine/core/task.h"

namespace engine {

class GameObject;
class Transform;
class World;

class Component : public Object {
  ENGINE_OBJECT(Component, Object)

 public:
  // Per-frame hooks a class overrides; the loop only visits components for their own hooks.
  enum Hook : uint8_t { kUpdate = 1, kLateUpdate = 2, kFixedUpdate = 4, kOnGUI = 8, kAllHooks = 15 };
  template <typename T>
  static constexpr uint8_t HooksOf() {
    uint8_t m = 0;
    if (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kUpdate;
    if (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kLateUpdate;
    if (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= kFixedUpdate;
    if (!std::is_same_v<decltype(&T::OnGUI), void (Component::*)()>) m |= kOnGUI;
    return m;
  }

  ~Component() override;

  static void* operator new(std::size_t size) { return AllocateComponent(size); }
  static void operator delete(void* p, std::size_t size) { FreeComponent(p, size); }

  GameObject* gameObject() const { return game_object_; }
  Transform* transform() const;
  const std::string& name() const;
  World& world() const { return *world_; }

  bool enabled() const { return lc_.enabled; }
  void set_enabled(bool enabled);
  bool isActiveAndEnabled() const { return lc_.active_and_enabled; }

  template <typename T>
  T* GetComponent() const;
  Component* GetComponent(std::string_view type_name) const;

  // Frame tasks: start runs the task at once up to its first wait; it ends with this component.
  TaskId StartCoroutine(Task task);
  void StopCoroutine(TaskId id);
  void StopAllCoroutines();

  // Hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool focus) {}
  virtual void OnApplicationPause(bool pause) {}
  virtual void OnApplicationQuit() {}
  virtual void OnGUI() {}

  static void Reflect(ClassBuilder<Component>& c);

 private:
  friend class GameObject;
  friend class World;
  GameObject* game_object_ = nullptr;
  // The scene object's world, kept here: per-frame hooks read the frame's time through it, and a
  // frame over many components should not touch every scene object too.
  World* world_ = nullptr;
  uint32_t list_slots_[5] = {};  // place on each of the world's component lists
};

}  // namespace engine

// Components are always used with their scene object; the template members above need it.
#include "engine/core/game_object.h"  // IWYU pragma: export
