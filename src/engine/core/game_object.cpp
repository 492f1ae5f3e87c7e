/*
 * Drives component lifecycles from the active state of scene objects. Attach, AwakePending and
 * ApplyActivation each take a component through Awake, then OnEnable, then the world's start
 * queue, setting the matching flag before each callback so that a nested call sees the step as
 * done. SetActive recomputes the effective state and passes changes down the transform tree. While
 * waking is deferred, components are only stored and registered, and AwakePending wakes them
 * later.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scene_changes.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(GameObject, "engine.GameObject")

GameObject::GameObject(World& world, std::string name) : world_(world) {
  name_ = std::move(name);
  auto t = std::make_unique<Transform>();
  transform_ = t.get();
  t->game_object_ = this;
  t->world_ = &world;
  // The transform is marked as through its whole lifecycle, so AwakePending passes over it as
  // already awoken and it is not queued for start.
  t->lc_.awoken = true;
  t->lc_.active_and_enabled = true;
  t->lc_.started = true;
  components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->game_object_ = this;
  raw->world_ = &world_;
  components_.push_back(std::move(c));
  // Registration comes before Awake, so the world already knows the component when its callbacks
  // run.
  world_.RegisterComponent(raw);
  MarkSceneChanged();
  if (active_in_hierarchy_ && !defer_awake_) {
    raw->lc_.awoken = true;
    raw->Awake();
    // Tested again because Awake may have disabled or destroyed the component, or deactivated the
    // object.
    if (raw->lc_.enabled && !raw->lc_.destroyed && active_in_hierarchy_) {
      raw->lc_.active_and_enabled = true;
      raw->OnEnable();
      world_.QueueStart(raw);
    }
  }
}

void GameObject::AwakePending() {
  defer_awake_ = false;
  // An inactive object just stops deferring; its components wake through ApplyActivation once it
  // becomes active.
  if (!active_in_hierarchy_) return;
  // Copy: Awake may add components.
  std::vector<Handle<Component>> list;
  for (auto& c : components_) list.emplace_back(c.get());
  for (auto& h : list) {
    Component* c = h.get();
    if (!c || c->lc_.awoken || c->lc_.destroyed) continue;
    c->lc_.awoken = true;
    c->Awake();
    if (c->lc_.enabled && active_in_hierarchy_ && !c->lc_.destroyed) {
      c->lc_.active_and_enabled = true;
      c->OnEnable();
      world_.QueueStart(c);
    }
  }
}

Component* GameObject::AddComponent(std::string_view type_name) {
  const TypeInfo* t = TypeRegistry::Instance().Find(type_name);
  // A registered type without an add_component function is refused like an unknown name.
  if (!t || !t->add_component) {
    Log::ErrorF("Failed to add component '{}' to '{}': no such component type", type_name, name_);
    return nullptr;
  }
  return t->add_component(*this);
}

Component* GameObject::GetComponent(const TypeInfo& type) const {
  // The first match in list order wins, and components already marked destroyed are passed over
  // even while they are still in the list.
  for (auto& c : components_)
    if (!c->lc_.destroyed && c->IsA(type)) return c.get();
  return nullptr;
}

Component* GameObject::GetComponent(std::string_view type_name) const {
  const TypeInfo* t = TypeRegistry::Instance().Find(type_name);
  return t ? GetComponent(*t) : nullptr;
}

std::vector<GameObject*> GameObject::ChildObjects() const {
  std::vector<GameObject*> out;
  for (Transform* t : transform_->children()) out.push_back(t->gameObject());
  return out;
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  MarkSceneChanged();
  UpdateActiveInHierarchy();
}

void GameObject::UpdateActiveInHierarchy() {
  Transform* p = transform_->parent();
  // An object is effectively active only if its own flag is set and its parent is effectively
  // active. With an inactive parent, SetActive(true) changes just the own flag, and the early
  // return below spares the subtree.
  bool now = active_self_ && (!p || p->gameObject()->activeInHierarchy());
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  ApplyActivation(now);
  // Walks a copy, because callbacks run by a child may change the list of children.
  for (Transform* child : std::vector<Transform*>(transform_->children()))
    child->gameObject()->UpdateActiveInHierarchy();
}

void GameObject::ApplyActivation(bool now_active) {
  // The hierarchy flag has already changed by now; only the callbacks wait for AwakePending.
  if (defer_awake_) return;
  std::vector<Handle<Component>> list;
  for (auto& c : components_) list.emplace_back(c.get());
  for (auto& h : list) {
    Component* c = h.get();
    if (!c || c->lc_.destroyed || c == transform_) continue;
    if (now_active) {
      if (!c->lc_.awoken) {
        c->lc_.awoken = true;
        c->Awake();
      }
      if (c->lc_.enabled && active_in_hierarchy_ && !c->lc_.active_and_enabled) {
        c->lc_.active_and_enabled = true;
        c->OnEnable();
        // A component that has already started is enabled again without being queued for a second
        // start.
        if (!c->lc_.started) world_.QueueStart(c);
      }
    } else if (c->lc_.active_and_enabled) {
      c->lc_.active_and_enabled = false;
      c->OnDisable();
      // Frame tasks stop when their object goes inactive.
      world_.tasks().StopOwnedBy(c);
    }
  }
}

void GameObject::RemoveComponent(Component* c) {
  auto it = std::find_if(components_.begin(), components_.end(), [&](auto& p) { return p.get() == c; });
  // Erasing the owning pointer deletes the component, so c must not be used after this.
  if (it != components_.end()) components_.erase(it);
  MarkSceneChanged();
}

void GameObject::Reflect(ClassBuilder<GameObject>& c) {
  c.Property(
      "name", [](GameObject& g) { return g.name(); }, [](GameObject& g, std::string n) { g.set_name(n); });
  c.Property("transform", [](GameObject& g) { return g.transform(); });
  c.Property("activeSelf", &GameObject::activeSelf);
  c.Property("activeInHierarchy", &GameObject::activeInHierarchy);
  c.Method("SetActive", &GameObject::SetActive);
  c.MethodFn("GetComponent", [](GameObject& g, std::string type) { return g.GetComponent(type); });
  c.MethodFn("AddComponent", [](GameObject& g, std::string type) { return g.AddComponent(type); });
  c.MethodFn("GetInstanceID", [](GameObject& g) { return g.GetInstanceID(); }).Hot();
}

}  // namespace engine
