/*
 * Owns the scene's objects and drives their components through one frame at a time. Objects sit in
 * reusable slots, while roots and components are listed apart, and an entry removed from those
 * lists is set to null and squeezed out later, so loops in progress keep their indices. Step
 * advances the clock, starts new components, runs the update hooks and tasks in a fixed order, and
 * ends with FlushDestroys. Destroy only queues an object, which therefore stays in place until
 * that flush.
 */
#include "engine/core/world.h"

#include <algorithm>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"

namespace engine {
namespace {
// The world made last. Each world remembers the one before it and puts it back when destroyed
// while still current.
World* g_current = nullptr;
}

World::World(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), tasks_(time_), previous_(g_current) {
  g_current = this;
}

World::~World() {
  // Tear down like a final destroy of everything, so components release what they hold.
  std::vector<Handle<Object>> roots;
  // Held as handles, because an OnDestroy hook may bring down another root before its turn.
  for (GameObject* g : this->roots()) roots.emplace_back(g);
  for (GameObject* g : hidden_roots_) roots.emplace_back(g);
  for (auto& h : roots)
    if (auto* g = Cast<GameObject>(h.get())) DestroyNow(g);
  objects_.clear();
  free_object_slots_.clear();
  if (g_current == this) g_current = previous_;
}

World* World::Current() { return g_current; }

GameObject* World::CreateGameObject(std::string name, Transform* parent) {
  auto go = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = go.get();
  if (free_object_slots_.empty()) {
    raw->object_slot_ = static_cast<uint32_t>(objects_.size());
    objects_.push_back(std::move(go));
  } else {
    raw->object_slot_ = free_object_slots_.back();
    free_object_slots_.pop_back();
    objects_[raw->object_slot_] = std::move(go);
  }
  // Made a root first even when a parent is given, because SetParent detaches from the root list
  // before linking.
  AddRoot(raw);
  MarkSceneChanged();
  // The local values are kept, so the new object starts at its default offset from the parent.
  if (parent) raw->transform()->SetParent(parent, false);
  return raw;
}

void World::AddRoot(GameObject* go) {
  go->root_slot_ = static_cast<uint32_t>(roots_.size());
  roots_.push_back(go);
}

void World::RemoveRoot(GameObject* go) {
  if (go->root_slot_ != GameObject::kNotARoot) {
    // Left as a hole so the other roots' slots stay right; CompactRoots closes the holes.
    roots_[go->root_slot_] = nullptr;
    go->root_slot_ = GameObject::kNotARoot;
    ++removed_roots_;
    return;
  }
  // Hidden roots are few (the prototypes of loaded assets).
  hidden_roots_.erase(std::remove(hidden_roots_.begin(), hidden_roots_.end(), go), hidden_roots_.end());
}

// Renumbers the slots after closing the holes: in [A, null, C], C moves from slot 2 to 1.
void World::CompactRoots() const {
  roots_.erase(std::remove(roots_.begin(), roots_.end(), nullptr), roots_.end());
  for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->root_slot_ = static_cast<uint32_t>(i);
  removed_roots_ = 0;
}

// Takes only a visible root. Its slot then reads kNotARoot, which sends a later RemoveRoot to the
// hidden list.
void World::HideFromScene(GameObject* root) {
  if (!root || root->transform()->parent() || root->root_slot_ == GameObject::kNotARoot) return;
  RemoveRoot(root);
  MarkSceneChanged();
  hidden_roots_.push_back(root);
}

namespace {
// The hook a component must override to be on each list; the first list holds every component.
constexpr uint8_t kListHooks[] = {0, Component::kUpdate, Component::kLateUpdate, Component::kFixedUpdate,
                                  Component::kOnGUI};
// The first entry has no hook bit and would match nothing, so index 0 is let through explicitly.
bool OnList(const LifecycleFlags& lc, size_t k) { return k == 0 || (lc.hooks & kListHooks[k]) != 0; }
}  // namespace

void World::RegisterComponent(Component* c) {
  // This order must match kListHooks and the same arrays in UnregisterComponent and FlushDestroys,
  // since k selects both the list and the stored slot.
  std::vector<Component*>* lists[] = {&components_, &update_, &late_, &fixed_, &gui_};
  for (size_t k = 0; k < std::size(lists); ++k)
    if (OnList(c->lc_, k)) {
      c->list_slots_[k] = static_cast<uint32_t>(lists[k]->size());
      lists[k]->push_back(c);
    }
}

// Each component knows its place on every list, so removing one costs the same however many
// components there are; the lists are compacted once at the end of the frame.
void World::UnregisterComponent(Component* c) {
  std::vector<Component*>* lists[] = {&components_, &update_, &late_, &fixed_, &gui_};
  for (size_t k = 0; k < std::size(lists); ++k)
    if (OnList(c->lc_, k)) (*lists[k])[c->list_slots_[k]] = nullptr;
  ++removed_components_;
}

template <typename Hook>
void World::Run(const std::vector<Component*>& list, Hook hook) {
  // Indexed: hooks may add components (appended, first called next frame after their Start).
  for (size_t i = 0; i < list.size(); ++i) {
    // Null when the component was unregistered since the last compaction, perhaps by a hook
    // earlier in this pass.
    Component* c = list[i];
    if (c && c->lc_.active_and_enabled && c->lc_.started) hook(c);
  }
}

void World::Destroy(Object* obj) {
  if (!obj || obj->destroy_requested()) return;
  if (Cast<Transform>(obj)) {
    Log::Error("Failed to destroy a Transform: destroy its scene object instead");
    return;
  }
  obj->mark_destroy_requested();
  // Queued as a handle, so an object that goes earlier, for example with its parent, is skipped at
  // the flush.
  pending_destroy_.emplace_back(obj);
}

namespace {
// Matches the first part against root names only. Unlike Transform::Find, it moves on to the next
// root of that name when the rest of the path is not found.
GameObject* FindIn(const std::vector<GameObject*>& roots, std::string_view path, bool active_only) {
  auto slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (GameObject* g : roots) {
    if (g->name() != first) continue;
    Transform* t = g->transform();
    if (slash != std::string_view::npos) t = t->Find(path.substr(slash + 1));
    if (t && (!active_only || t->gameObject()->activeInHierarchy())) return t->gameObject();
  }
  return nullptr;
}
// Depth first, the object itself before its children. With active_only an inactive object hides
// its whole subtree.
GameObject* FindByNameDeep(Transform* t, std::string_view name, bool active_only) {
  if (active_only && !t->gameObject()->activeInHierarchy()) return nullptr;
  if (t->gameObject()->name() == name) return t->gameObject();
  for (Transform* c : t->children())
    if (auto* g = FindByNameDeep(c, name, active_only)) return g;
  return nullptr;
}
}  // namespace

// A name with a slash is a path from a root; a plain name is searched at any depth. Inactive
// objects are not found.
GameObject* World::Find(std::string_view p) const {
  if (p.find('/') != std::string_view::npos) return FindIn(roots(), p, true);
  for (GameObject* g : roots())
    if (auto* f = FindByNameDeep(g->transform(), p, true)) return f;
  return nullptr;
}

GameObject* World::FindAny(std::string_view p) const {
  if (p.find('/') != std::string_view::npos) return FindIn(roots(), p, false);
  for (GameObject* g : roots())
    if (auto* f = FindByNameDeep(g->transform(), p, false)) return f;
  return nullptr;
}

// Flushes at once instead of at the end of the frame, along with anything queued before. Only the
// flag on the root counts, so a kept root keeps its whole subtree.
void World::DestroySceneObjects() {
  for (GameObject* g : std::vector<GameObject*>(roots()))
    if (!g->dont_destroy_on_load()) Destroy(g);
  FlushDestroys();
}

void World::Step(ManualClock& clock, double dt) {
  clock.Advance(dt);
  Step();
}

void World::RunStarts() {
  // Components enabled during a Start get theirs in the same pass.
  while (!pending_start_.empty()) {
    // Taken out of the member first, because Start may queue more components while this list is
    // walked.
    auto list = std::move(pending_start_);
    pending_start_.clear();
    for (auto& h : list) {
      Component* c = h.get();
      if (!c || c->lc_.started || !c->lc_.active_and_enabled || c->destroy_requested()) continue;
      // Set before the call, so a component queued twice still starts once.
      c->lc_.started = true;
      c->Start();
    }
  }
}

void World::Step() {
  ENGINE_TRACE_SCOPE("frame");
  // 1. time
  double real = clock_->RealSeconds();
  // A negative last_real_ means no earlier frame, so the first one has a delta of 0.
  double delta = last_real_ < 0 ? 0 : real - last_real_;
  last_real_ = real;
  // Limits the jump after a stall: with a maximum of 0.1, a pause of 2 seconds counts as 0.1.
  // realtimeSinceStartup still gets the full time.
  double clamped = std::min(delta, time_.maximumDeltaTime);
  time_.frameCount++;
  time_.realtimeSinceStartup = real;
  time_.unscaledDeltaTime = clamped;
  time_.unscaledTime += clamped;
  time_.deltaTime = clamped * time_.timeScale;
  time_.time += time_.deltaTime;
  Input::BeginFrame();

  // 2. start
  {
    ENGINE_TRACE_SCOPE("start");
    RunStarts();
  }

  // 3. physics steps
  if (time_.fixedDeltaTime > 0) {
    ENGINE_TRACE_SCOPE("physics");
    fixed_accumulator_ += time_.deltaTime;
    const double frame_delta = time_.deltaTime;
    // Runs as many whole steps as fit and carries the rest over: with a step of 0.02, a delta of
    // 0.05 runs two and leaves 0.01. The small tolerance keeps rounding from delaying a step that
    // is due.
    while (fixed_accumulator_ + 1e-9 >= time_.fixedDeltaTime) {
      fixed_accumulator_ -= time_.fixedDeltaTime;
      time_.fixedTime += time_.fixedDeltaTime;
      time_.inFixedTimeStep = true;
      // Hooks and tasks in a fixed step read the step length as deltaTime; the frame's value is
      // restored after each step.
      time_.deltaTime = time_.fixedDeltaTime;
      Run(fixed_, [](Component* c) { c->FixedUpdate(); });
      tasks_.RunFixedStep();
      time_.inFixedTimeStep = false;
      time_.deltaTime = frame_delta;
    }
  }

  // 4. update
  {
    ENGINE_TRACE_SCOPE("update");
    Run(update_, [](Component* c) { c->Update(); });
  }
  // 5. tasks
  {
    ENGINE_TRACE_SCOPE("tasks");
    // Runs between Update and LateUpdate, so LateUpdate sees what the tasks changed this frame.
    tasks_.RunFramePhase();
  }
  // 6. late update
  {
    ENGINE_TRACE_SCOPE("late");
    Run(late_, [](Component* c) { c->LateUpdate(); });
  }
  // 7. overlay
  {
    ENGINE_TRACE_SCOPE("overlay");
    // Emptied before the OnGUI hooks, so nothing from the previous frame remains.
    overlay_.clear();
    Run(gui_, [](Component* c) { c->OnGUI(); });
  }
  // 8. end of frame
  {
    ENGINE_TRACE_SCOPE("end of frame");
    tasks_.RunEndOfFrame();
  }
  // 9. destroy
  {
    ENGINE_TRACE_SCOPE("destroy");
    FlushDestroys();
  }
}

void World::DestroyComponentNow(Component* c) {
  // A second call does nothing, so OnDestroy runs at most once.
  if (c->lc_.destroyed) return;
  if (c->lc_.active_and_enabled) {
    // Cleared before the hook, so the component already counts as inactive while OnDisable runs.
    c->lc_.active_and_enabled = false;
    c->OnDisable();
  }
  c->lc_.destroyed = true;
  tasks_.StopOwnedBy(c);
  // A component that never awoke gets no OnDestroy. Its tasks are stopped by now in either case.
  if (c->lc_.awoken) c->OnDestroy();
  UnregisterComponent(c);
}

void World::DestroyNow(GameObject* go) {
  // Children first, so a parent's OnDestroy still sees a consistent (empty) subtree; the last
  // first, so each leaves its parent's list without moving its siblings.
  std::vector<Transform*> children(go->transform()->children());
  // Walks a copy, because each child removes itself from the real list as it goes.
  for (auto it = children.rbegin(); it != children.rend(); ++it) DestroyNow((*it)->gameObject());
  for (auto& c : go->components_)
    if (c.get() != go->transform()) DestroyComponentNow(c.get());
  // Must come before the object is freed, or the parent or root list would keep a pointer to it.
  go->transform()->DetachFromParent();
  // Out of its slot before it goes, in case its destructors make or destroy objects.
  std::unique_ptr<GameObject> doomed = std::move(objects_[go->object_slot_]);
  // go is still valid, held by doomed until the function returns. Its slot is already free then,
  // so an object made by a destructor may take it.
  free_object_slots_.push_back(go->object_slot_);
}

void World::FlushDestroys() {
  // Repeats until the queue stays empty, since OnDisable and OnDestroy hooks may queue further
  // objects.
  while (!pending_destroy_.empty()) {
    auto list = std::move(pending_destroy_);
    pending_destroy_.clear();
    for (auto& h : list) {
      Object* o = h.get();
      if (!o) continue;
      if (auto* g = Cast<GameObject>(o)) {
        DestroyNow(g);
      } else if (auto* c = Cast<Component>(o)) {
        // Read first, because the component is needed to reach its owner and is removed from it
        // two steps later.
        GameObject* owner = c->gameObject();
        DestroyComponentNow(c);
        owner->RemoveComponent(c);
      } else {
        o->ReleaseContents();
        o->MarkUnloaded();
      }
    }
  }
  if (removed_components_ > 0) {
    std::vector<Component*>* lists[] = {&components_, &update_, &late_, &fixed_, &gui_};
    for (size_t k = 0; k < std::size(lists); ++k) {
      auto& list = *lists[k];
      list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
      // The slots must match the compacted list, or the next UnregisterComponent would clear
      // another component's entry.
      for (size_t i = 0; i < list.size(); ++i) list[i]->list_slots_[k] = static_cast<uint32_t>(i);
    }
    removed_components_ = 0;
  }
}

// Unlike Run, it also reaches components that have not started yet.
template <typename F>
void World::ForEachActive(F&& f) {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c && c->lc_.active_and_enabled) f(c);
  }
}

void World::SendFocus(bool focus) {
  ForEachActive([&](Component* c) { c->OnApplicationFocus(focus); });
}

void World::SendPause(bool pause) {
  ForEachActive([&](Component* c) { c->OnApplicationPause(pause); });
}

void World::Quit() {
  if (has_quit_) return;
  // Set before the hooks, so one that calls Quit again returns at once. Nothing is destroyed here.
  has_quit_ = true;
  quit_requested_ = true;
  ForEachActive([&](Component* c) { c->OnApplicationQuit(); });
}

}  // namespace engine
