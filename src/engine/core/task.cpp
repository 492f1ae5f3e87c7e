/*
 * Passes control between nested coroutines and keeps the shared record's leaf on the one to resume
 * next.
 */
#include "engine/core/task.h"

#include "engine/core/task_scheduler.h"

namespace engine {

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(handle_type h) noexcept {
  auto& p = h.promise();
  if (p.continuation) {
    // The parent is the leaf again before it runs, so the record stops pointing at the finished
    // child.
    if (p.record) p.record->leaf = p.continuation;
    return p.continuation;
  }
  return std::noop_coroutine();
}

std::coroutine_handle<> Task::Awaiter::await_suspend(handle_type parent) {
  auto& cp = child.promise();
  cp.record = parent.promise().record;
  cp.continuation = parent;
  if (cp.record) cp.record->leaf = child;
  return child;
}

void Task::Awaiter::await_resume() {
  // A child's exception surfaces in the parent at its co_await.
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

void WaitAwaiter::await_suspend(Task::handle_type h) {
  TaskRecord* r = h.promise().record;
  if (!r) return;  // not run by a scheduler; stays suspended
  r->leaf = h;
  r->Wait(*this);
}

}  // namespace engine
