#pragma once
// Scene objects: a name, active flags, a transform and an ordered list of components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace engine {

class World;

class GameObject : public Object {
  ENGINE_OBJECT(GameObject, Object)

 public:
  GameObject(World& world, std::string name);
  ~GameObject() override;

  World& world() const { return world_; }
  Transform* transform() const { return transform_; }

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  // Components are created, awoken and enabled at once when the object is active; on an
  // inactive object they are awoken when it first becomes active.
  template <typename T>
  T* AddComponent() {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    raw->lc_.hooks = Component::HooksOf<T>();
    Attach(std::move(c));
    return raw;
  }
  Component* AddComponent(std::string_view type_name);
  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = Cast<T>(c.get()); t && !c->lc_.destroyed) return t;
    return nullptr;
  }
  Component* GetComponent(const TypeInfo& type) const;
  Component* GetComponent(std::string_view type_name) const;
  template <typename T>
  T* GetComponentInChildren() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  std::vector<GameObject*> ChildObjects() const;

  bool dont_destroy_on_load() const { return dont_destroy_on_load_; }
  void set_dont_destroy_on_load(bool v) { dont_destroy_on_load_ = v; }

  static void Reflect(ClassBuilder<GameObject>& c);

  // Scene loading sets fields before components wake: components added while deferred are
  // awoken (and enabled) by AwakePending.
  void set_defer_awake(bool v) { defer_awake_ = v; }
  void AwakePending();

 private:
  friend class World;
  friend class Transform;
  void Attach(std::unique_ptr<Component> c);
  void UpdateActiveInHierarchy();
  void ApplyActivation(bool now_active);
  void RemoveComponent(Component* c);

  World& world_;
  Transform* transform_ = nullptr;
  // Its place among the world's roots while it is one (removal without a search).
  static constexpr uint32_t kNotARoot = UINT32_MAX;
  uint32_t root_slot_ = kNotARoot;
  // Its place in the world's list of objects (freed without hashing or searching).
  uint32_t object_slot_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool dont_destroy_on_load_ = false;
  bool defer_awake_ = false;
};

template <typename T>
Component* AddComponentTo(GameObject& go) {
  return go.AddComponent<T>();
}

template <typename T>
T* Component::GetComponent() const {
  return game_object_ ? game_object_->GetComponent<T>() : nullptr;
}

template <typename T>
T* GameObject::GetComponentInChildren() const {
  if (auto* t = GetComponent<T>()) return t;
  for (GameObject* child : ChildObjects())
    if (auto* t = child->template GetComponentInChildren<T>()) return t;
  return nullptr;
}

}  // namespace engine
