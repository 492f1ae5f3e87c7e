#pragma once
// A periodic timer on its own thread. Ticks never overlap: a tick still running when the next
// is due delays it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Kelmora {

class TickTimer {
 public:
  TickTimer() = default;
  ~TickTimer() { Stop(); }
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  void Start(std::chrono::milliseconds period, std::function<void()> tick);
  // Waits for a running tick to end; no tick starts afterwards.
  void Stop();
  bool running() const;

 private:
  void Run(std::chrono::milliseconds period, std::function<void()> tick);
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace Kelmora
