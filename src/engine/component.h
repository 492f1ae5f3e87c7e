#pragma once
// Components carry the lifecycle hooks the player loop calls; see docs/architecture.md for the order.
#include <vector>

#include "engine/object.h"
#include "engine/reflection.h"
#include "engine/task.h"

namespace engine {

class GameObject;
class Transform;
class World;

class Component : public Object {
  ENGINE_OBJECT(Component, Object)

 public:
  ~Component() override;

  GameObject* gameObject() const { return game_object_; }
  Transform* transform() const;
  const std::string& name() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool isActiveAndEnabled() const { return active_and_enabled_; }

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
  bool enabled_ = true;
  bool active_and_enabled_ = false;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
};

}  // namespace engine

// Components are always used with their scene object; the template members above need it.
#include "engine/game_object.h"  // IWYU pragma: export
