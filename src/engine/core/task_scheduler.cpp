/*
 * Resumes frame tasks in three phases and frees them outside those phases. Start runs a task to
 * its first wait; the wait goes through TaskRecord::Wait, which sets the kind and deadline that
 * Ready tests in a later phase. Finished, failed, stopped and ownerless tasks go through
 * MarkStopped, which queues the record, and Collect then frees the coroutine. While running_ is
 * above zero Collect does nothing, so a record or coroutine in use stays put.
 */
#include "engine/core/task_scheduler.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/log.h"

namespace engine {

namespace {
int PhaseWaitOf(WaitKind k) { return k == WaitKind::FixedStep ? 0 : k == WaitKind::EndOfFrame ? 1 : -1; }
}  // namespace

void TaskRecord::SetKind(WaitKind k) {
  // The old kind leaves its count before the new one enters, so setting the same kind twice
  // changes nothing; kinds without a count give -1.
  if (int i = PhaseWaitOf(kind); i >= 0) --phase_waits[i];
  if (int i = PhaseWaitOf(k); i >= 0) ++phase_waits[i];
  kind = k;
}

void TaskRecord::Wait(const WaitAwaiter& w) {
  SetKind(w.kind);
  until = w.until;
  switch (w.kind) {
    case WaitKind::Seconds:
      until_time = time->time + w.seconds;
      break;
    case WaitKind::RealSeconds:
      until_time = time->realtimeSinceStartup + w.seconds;
      break;
    case WaitKind::Frames:
      // At least one frame ahead: at frame 10, WaitFrames(0) and WaitFrames(1) both end at 11.
      until_frame = time->frameCount + std::max<int64_t>(1, w.frames);
      break;
    // A task that yields for the next frame inside the frame phase must not run again this frame.
    case WaitKind::NextFrame:
      until_frame = time->frameCount + 1;
      break;
    default:
      break;
  }
}

TaskScheduler::~TaskScheduler() = default;

TaskId TaskScheduler::Start(Component* owner, Task task) {
  if (!task.valid()) return 0;
  auto rec = std::make_unique<TaskRecord>();
  rec->id = next_id_++;
  rec->owner = Handle<Component>(owner);
  rec->owner_key = owner;
  rec->root = std::move(task);
  rec->time = &time_;
  rec->phase_waits = phase_waits_;
  // Must be set before the first resume: without a record, a wait has nowhere to store its
  // deadline.
  rec->root.handle().promise().record = rec.get();
  rec->leaf = rec->root.handle();
  TaskRecord& r = *rec;
  by_owner_[owner].push_back(&r);
  by_id_.emplace(r.id, &r);
  tasks_.push_back(std::move(rec));
  Resume(r);
  // Copied before Collect, whose sweep may delete the record if the task has already ended.
  TaskId id = r.id;
  Collect();
  return id;
}

void TaskScheduler::Stop(TaskId id) {
  if (auto it = by_id_.find(id); it != by_id_.end()) MarkStopped(*it->second);
}

void TaskScheduler::StopOwnedBy(const Component* owner) {
  if (auto it = by_owner_.find(owner); it != by_owner_.end())
    for (TaskRecord* r : it->second) MarkStopped(*r);
  Collect();
}

size_t TaskScheduler::Count() const {
  return static_cast<size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](auto& r) { return r && !r->stopped; }));
}

bool TaskScheduler::IsRunning(TaskId id) const {
  auto it = by_id_.find(id);
  return it != by_id_.end() && !it->second->stopped;
}

void TaskScheduler::MarkStopped(TaskRecord& r) {
  // A second stop is ignored, so a record enters stopping_ once and dead_ counts it once.
  if (r.stopped) return;
  r.stopped = true;
  r.SetKind(WaitKind::None);
  stopping_.push_back(&r);
}

bool TaskScheduler::Ready(const TaskRecord& r, bool fixed, bool end_of_frame) const {
  if (r.stopped) return false;
  if (fixed) return r.kind == WaitKind::FixedStep;
  if (end_of_frame) return r.kind == WaitKind::EndOfFrame;
  switch (r.kind) {
    case WaitKind::NextFrame:
    case WaitKind::Frames:
      return time_.frameCount >= r.until_frame;
    case WaitKind::Seconds:
      return time_.time >= r.until_time;
    case WaitKind::RealSeconds:
      return time_.realtimeSinceStartup >= r.until_time;
    case WaitKind::Until:
      return !r.until || r.until();
    default:
      return false;
  }
}

void TaskScheduler::Resume(TaskRecord& r) {
  Component* owner = r.owner.get();
  if (!owner || owner->destroy_requested()) {
    MarkStopped(r);
    return;
  }
  // Clears the old wait first; the coroutine sets a new one if it suspends on another.
  r.SetKind(WaitKind::None);
  ++running_;
  r.leaf.resume();
  --running_;
  auto h = r.root.handle();
  if (h.done()) {
    MarkStopped(r);
    if (h.promise().error) {
      try {
        std::rethrow_exception(h.promise().error);
      } catch (const std::exception& e) {
        Log::ErrorF("Frame task of '{}' failed: {}", owner->name(), e.what());
      } catch (...) {
        Log::ErrorF("Frame task of '{}' failed", owner->name());
      }
    }
  }
}

// Outside a phase, the coroutines of stopped tasks are freed at once (what they hold goes with
// them); their records leave the list in one sweep once they are half of it.
void TaskScheduler::Collect() {
  if (running_ > 0) return;
  ++running_;  // a coroutine's destructors may start or stop tasks: no sweep under this loop
  while (!stopping_.empty()) {
    // Freeing a coroutine can stop more tasks; taking the batch out lets them queue in stopping_
    // for the next round.
    std::vector<TaskRecord*> batch = std::move(stopping_);
    stopping_.clear();
    for (TaskRecord* r : batch) {
      if (auto it = by_owner_.find(r->owner_key); it != by_owner_.end()) {
        auto& list = it->second;
        list.erase(std::find(list.begin(), list.end(), r));
        if (list.empty()) by_owner_.erase(it);
      }
      by_id_.erase(r->id);
      r->root = Task();
      r->until = nullptr;
      ++dead_;
    }
  }
  --running_;
  // With 10 records, 4 dead ones stay and a fifth triggers the sweep.
  if (dead_ * 2 < tasks_.size()) return;
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](auto& r) { return !r || r->stopped; }),
               tasks_.end());
  dead_ = 0;
}

void TaskScheduler::RunFixedStep() {
  ++running_;
  for (size_t i = 0, n = phase_waits_[0] ? tasks_.size() : 0; i < n; ++i)
    if (Ready(*tasks_[i], true, false)) Resume(*tasks_[i]);
  --running_;
  Collect();
}

void TaskScheduler::RunFramePhase() {
  ++running_;
  // Walks by index with n fixed up front: a resumed task may start others, which grows tasks_;
  // those have already run in Start and wait for a later phase.
  for (size_t i = 0, n = tasks_.size(); i < n; ++i)
    if (Ready(*tasks_[i], false, false)) Resume(*tasks_[i]);
  --running_;
  Collect();
}

void TaskScheduler::RunEndOfFrame() {
  ++running_;
  // A task that waits for the end of the frame again has already been passed, so it runs once per
  // call.
  for (size_t i = 0, n = phase_waits_[1] ? tasks_.size() : 0; i < n; ++i)
    if (Ready(*tasks_[i], false, true)) Resume(*tasks_[i]);
  --running_;
  Collect();
}

}  // namespace engine
