#pragma once
// The world owns every scene object and runs the player loop. One frame (Step) runs, in order:
//   1. time:      read the clock, set frame time (clamped, scaled), count the frame
//   2. start:     Start() of components that became active and enabled since the last frame
//   3. physics:   as many fixed steps as the elapsed time holds: FixedUpdate(), then tasks
//                 waiting for the next physics step
//   4. update:    Update() in the order components were added
//   5. tasks:     frame tasks whose wait is over (next frame, frames, seconds, predicates)
//   6. late:      LateUpdate()
//   7. overlay:   OnGUI() rebuilds the immediate-mode overlay
//   8. end:       tasks waiting for the end of the frame
//   9. destroy:   objects and components whose destruction was requested go, handles read null
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/task_scheduler.h"
#include "engine/core/time.h"

namespace engine {

// What OnGUI drew this frame; a renderer (or a test) reads it.
struct OverlayLabel {
  Rect rect;
  std::string text;
};

class World {
 public:
  explicit World(std::shared_ptr<Clock> clock = std::make_shared<SystemClock>());
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world of the process (the most recently made one that is still alive).
  static World* Current();

  Clock& clock() const { return *clock_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  TaskScheduler& tasks() { return tasks_; }

  GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
  // Deferred to the end of the frame (phase 9).
  void Destroy(Object* obj);
  // Active objects only, like a scene lookup: a name, or a "/"-separated path from a root.
  GameObject* Find(std::string_view name_or_path) const;
  // Any object, active or not.
  GameObject* FindAny(std::string_view name_or_path) const;
  const std::vector<GameObject*>& roots() const {
    if (removed_roots_ > 0) [[unlikely]]
      CompactRoots();
    return roots_;
  }
  // Takes a root object out of the scene: no lookup, scene load or listing sees it any more
  // (the tree of an asset's own prototype). It still goes with the world or when destroyed.
  void HideFromScene(GameObject* root);
  size_t object_count() const { return objects_.size() - free_object_slots_.size(); }

  // Scene changes destroy every root object not marked to survive them.
  const std::string& scene_name() const { return scene_name_; }
  void set_scene_name(std::string n) { scene_name_ = std::move(n); }
  void DestroySceneObjects();

  void Step();
  // Steps with a manual clock: advances it by dt first.
  void Step(ManualClock& clock, double dt);

  // Application notifications, delivered to every active component.
  void SendFocus(bool focus);
  void SendPause(bool pause);
  // The first non-zero code asked for is the process's exit code.
  void RequestQuit(int exit_code = 0) {
    quit_requested_ = true;
    if (exit_code_ == 0) exit_code_ = exit_code;
  }
  bool quit_requested() const { return quit_requested_; }
  int exit_code() const { return exit_code_; }
  // Sends OnApplicationQuit once.
  void Quit();
  bool has_quit() const { return has_quit_; }

  void DrawLabel(Rect rect, std::string text) { overlay_.push_back({rect, std::move(text)}); }
  const std::vector<OverlayLabel>& overlay() const { return overlay_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  void RegisterComponent(Component* c);
  void UnregisterComponent(Component* c);
  void QueueStart(Component* c) { pending_start_.push_back(Handle<Component>(c)); }
  void AddRoot(GameObject* go);
  void RemoveRoot(GameObject* go);
  void CompactRoots() const;
  void DestroyNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void RunStarts();
  void FlushDestroys();
  template <typename F>
  void ForEachActive(F&& f);
  template <typename Hook>
  static void Run(const std::vector<Component*>& list, Hook hook);

  std::shared_ptr<Clock> clock_;
  Time time_;
  TaskScheduler tasks_;
  // Every object at its slot; a destroyed one leaves an empty slot that the next new object takes,
  // so destroying costs the same however many objects there are.
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<uint32_t> free_object_slots_;
  // Removed roots leave a null until the next read of the list closes the gaps, so tearing
  // down many roots costs the same per root.
  mutable std::vector<GameObject*> roots_;
  mutable size_t removed_roots_ = 0;
  std::vector<GameObject*> hidden_roots_;
  // All components, and those with each per-frame hook, in add order; null where removed
  // until compacted at the end of the frame.
  std::vector<Component*> components_, update_, late_, fixed_, gui_;
  size_t removed_components_ = 0;
  std::vector<Handle<Component>> pending_start_;
  std::vector<Handle<Object>> pending_destroy_;
  std::vector<OverlayLabel> overlay_;
  std::string scene_name_;
  double last_real_ = -1;
  double fixed_accumulator_ = 0;
  bool quit_requested_ = false;
  int exit_code_ = 0;
  bool has_quit_ = false;
  World* previous_ = nullptr;
};

}  // namespace engine
