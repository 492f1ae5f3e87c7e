#pragma once
// Wall-clock time of the network rules (heartbeat, background, reconnect limits; queue stamps).
// Read from several threads; tests install a clock they move by hand.
#include <atomic>
#include <cstdint>

namespace Kelmora {

class NetClock {
 public:
  virtual ~NetClock() = default;
  virtual int64_t NowMillis() const = 0;

  // The clock in force: the system clock unless one is installed.
  static int64_t Now();
  // 100-ns ticks of the same clock.
  static int64_t NowTicks() { return Now() * 10000; }
  // Installs `clock` (not owned; null restores the system clock).
  static void Install(const NetClock* clock);
};

// A clock that moves only when told; safe to move while other threads read it.
class ManualNetClock : public NetClock {
 public:
  explicit ManualNetClock(int64_t start_ms = 1767225600000) : now_(start_ms) {}
  int64_t NowMillis() const override { return now_.load(); }
  void Set(int64_t ms) { now_.store(ms); }
  void Advance(int64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<int64_t> now_;
};

// Installs a clock for a scope.
class ScopedNetClock {
 public:
  explicit ScopedNetClock(const NetClock* clock) { NetClock::Install(clock); }
  ~ScopedNetClock() { NetClock::Install(nullptr); }
  ScopedNetClock(const ScopedNetClock&) = delete;
  ScopedNetClock& operator=(const ScopedNetClock&) = delete;
};

}  // namespace Kelmora
