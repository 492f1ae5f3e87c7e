/*
 * Runs a callback periodically on its own thread, with the mutex released during the callback so
 * that Stop can set its flag meanwhile. Stop then joins, so it must not be called from the
 * callback.
 */
#include "net/tick_timer.h"

namespace Kelmora {

void TickTimer::Start(std::chrono::milliseconds period, std::function<void()> tick) {
  Stop();
  std::lock_guard lock(mutex_);
  stop_ = false;
  thread_ = std::thread(&TickTimer::Run, this, period, std::move(tick));
}

void TickTimer::Stop() {
  std::thread t;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    t = std::move(thread_);
  }
  cv_.notify_all();
  if (t.joinable()) t.join();
}

bool TickTimer::running() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && !stop_;
}

void TickTimer::Run(std::chrono::milliseconds period, std::function<void()> tick) {
  auto due = std::chrono::steady_clock::now() + period;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (cv_.wait_until(lock, due, [&] { return stop_; })) break;
    lock.unlock();
    tick();
    // With a 100 ms period, a tick due at 100 that ends at 130 is followed at 200; one that ends
    // at 350 is followed at once, without making up the missed ticks.
    lock.lock();
    // Re-armed from the end of the tick, so a slow tick delays the next one.
    due = std::max(due + period, std::chrono::steady_clock::now());
  }
}

}  // namespace Kelmora
