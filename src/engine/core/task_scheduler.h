#pragma once
// Keeps the frame tasks of one world, in start order, and resumes them in the loop's phases.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/core/time.h"

namespace engine {

class Component;

struct TaskRecord {
  TaskId id = 0;
  Handle<Component> owner;
  const Component* owner_key = nullptr;  // its place in the scheduler's index, even once gone
  Task root;
  std::coroutine_handle<> leaf;
  WaitKind kind = WaitKind::None;
  double until_time = 0;
  int64_t until_frame = 0;
  std::function<bool()> until;
  bool stopped = false;
  const Time* time = nullptr;
  // The scheduler's counts of live records waiting for a fixed step and for the end of the frame.
  uint32_t* phase_waits = nullptr;

  void Wait(const WaitAwaiter& w);
  void SetKind(WaitKind k);
  // From the component slabs, like the coroutine frames: the frame phase walks every record.
  static void* operator new(std::size_t size) { return AllocateComponent(size); }
  static void operator delete(void* p, std::size_t size) { FreeComponent(p, size); }
};

class TaskScheduler {
 public:
  explicit TaskScheduler(const Time& time) : time_(time) {}
  ~TaskScheduler();

  TaskId Start(Component* owner, Task task);
  void Stop(TaskId id);
  void StopOwnedBy(const Component* owner);
  size_t Count() const;
  bool IsRunning(TaskId id) const;

  // Phases of the player loop.
  void RunFixedStep();
  void RunFramePhase();
  void RunEndOfFrame();

 private:
  bool Ready(const TaskRecord& r, bool fixed, bool end_of_frame) const;
  void Resume(TaskRecord& r);
  void MarkStopped(TaskRecord& r);
  void Collect();
  const Time& time_;
  std::vector<std::unique_ptr<TaskRecord>> tasks_;
  // Live records by owner and by id, so stopping or finding one costs the same however many
  // tasks there are.
  std::unordered_map<const Component*, std::vector<TaskRecord*>> by_owner_;
  std::unordered_map<TaskId, TaskRecord*> by_id_;
  // Stopped records whose coroutines are still to be freed, and freed ones still in tasks_ (the
  // list is swept once they are half of it, so each sweep is paid for by the stops before it).
  std::vector<TaskRecord*> stopping_;
  size_t dead_ = 0;
  TaskId next_id_ = 1;
  int running_ = 0;  // records are only erased outside a phase, so no frame is destroyed mid-resume
  // Live records waiting for a fixed step [0] and for the end of the frame [1]: those phases walk
  // the list only when one does.
  uint32_t phase_waits_[2] = {};
};

}  // namespace engine
