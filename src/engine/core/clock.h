#pragma once
// Clocks are injected so tests can step frames without sleeping.
#include <chrono>
#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic seconds since the clock was made.
  virtual double RealSeconds() = 0;
  // Wall-clock milliseconds since 1970-01-01 UTC.
  virtual int64_t WallMillis() = 0;
};

class SystemClock : public Clock {
 public:
  SystemClock() : start_(std::chrono::steady_clock::now()) {}
  double RealSeconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  int64_t WallMillis() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Moves only when told. Wall time starts at a fixed date so logs of tests are reproducible.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t wall_start_ms = 1767225600000) : wall_ms_(wall_start_ms) {}
  double RealSeconds() override { return real_; }
  int64_t WallMillis() override { return wall_ms_ + static_cast<int64_t>(real_ * 1000.0); }
  void Advance(double seconds) { real_ += seconds; }
  void SetWallOffset(int64_t ms) { wall_ms_ = ms; }

 private:
  double real_ = 0;
  int64_t wall_ms_;
};

}  // namespace engine
