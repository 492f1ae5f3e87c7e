#pragma once
// Frame tasks: C++20 coroutines resumed by the player loop. A task belongs to a component and ends
// with it. Nested tasks (co_await another Task) share their root's record, so the loop always
// resumes the innermost waiting coroutine.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "engine/core/component_pool.h"

namespace engine {

using TaskId = uint64_t;

enum class WaitKind { None, NextFrame, Frames, Seconds, RealSeconds, FixedStep, EndOfFrame, Until };

struct TaskRecord;

class Task {
 public:
  struct promise_type;
  using handle_type = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(handle_type h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    TaskRecord* record = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    Task get_return_object() { return Task(handle_type::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    // Frames come from the component slabs: a frame over many tasks resumes them in order of
    // their start instead of all over the heap.
    static void* operator new(std::size_t size) { return AllocateComponent(size); }
    static void operator delete(void* p, std::size_t size) { FreeComponent(p, size); }
  };

  Task() = default;
  explicit Task(handle_type h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  handle_type handle() const { return h_; }

  // Awaiting a task runs it to its end inside the awaiting task.
  struct Awaiter {
    handle_type child;
    bool await_ready() { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(handle_type parent);
    void await_resume();
  };
  Awaiter operator co_await() && { return Awaiter{h_}; }

 private:
  handle_type h_;
};

// One wait; the loop reads it from the record of the task that suspended.
struct WaitAwaiter {
  explicit WaitAwaiter(WaitKind k, double s = 0, int64_t f = 0, std::function<bool()> u = {})
      : kind(k), seconds(s), frames(f), until(std::move(u)) {}
  WaitKind kind;
  double seconds;
  int64_t frames;
  std::function<bool()> until;
  bool await_ready() const { return false; }
  void await_suspend(Task::handle_type h);
  void await_resume() const {}
};

// Awaitables.
inline WaitAwaiter NextFrame() { return WaitAwaiter(WaitKind::NextFrame); }
inline WaitAwaiter WaitFrames(int64_t n) { return WaitAwaiter(WaitKind::Frames, 0, n); }
inline WaitAwaiter WaitSeconds(double s) { return WaitAwaiter(WaitKind::Seconds, s); }
inline WaitAwaiter WaitRealSeconds(double s) { return WaitAwaiter(WaitKind::RealSeconds, s); }
inline WaitAwaiter NextFixedStep() { return WaitAwaiter(WaitKind::FixedStep); }
inline WaitAwaiter EndOfFrame() { return WaitAwaiter(WaitKind::EndOfFrame); }
// Polled once per frame in the task phase.
inline WaitAwaiter WaitUntil(std::function<bool()> pred) {
  return WaitAwaiter(WaitKind::Until, 0, 0, std::move(pred));
}

}  // namespace engine
