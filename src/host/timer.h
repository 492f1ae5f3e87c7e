#pragma once
// Timers for the scripts: each counts scaled game time (or real time), calls onUpdate with the
// elapsed time every frame it runs and onComplete once its duration has passed; a looped timer
// then starts again from that frame. Timers update once per frame, in registration order, on
// the main thread, driven by a TimerManager component created with the first registration.
#include <memory>
#include <optional>

#include "engine/core/component.h"
#include "engine/core/value.h"

namespace Kelmora {

class Timer : public engine::Object {
  ENGINE_OBJECT(Timer, engine::Object)

 public:
  static std::shared_ptr<Timer> Register(double duration, engine::Callback onComplete,
                                         engine::Callback onUpdate = nullptr, bool isLooped = false,
                                         bool useRealTime = false,
                                         engine::Component* autoDestroyOwner = nullptr);
  // Do nothing for an absent timer.
  static void Cancel(const std::shared_ptr<Timer>& timer);
  static void Pause(const std::shared_ptr<Timer>& timer);
  static void Resume(const std::shared_ptr<Timer>& timer);
  // Do nothing before the first registration. Cancelling all also drops the timers registered
  // in the same frame.
  static void CancelAllRegisteredTimers();
  static void PauseAllRegisteredTimers();
  static void ResumeAllRegisteredTimers();

  void Cancel();
  void Pause();
  void Resume();

  double duration() const { return duration_; }
  bool isLooped = false;
  bool isCompleted() const { return completed_; }
  bool usesRealTime() const { return uses_real_time_; }
  bool isPaused() const { return paused_elapsed_.has_value(); }
  bool isCancelled() const { return cancelled_elapsed_.has_value(); }
  bool isOwnerDestroyed() const;
  // Completed, cancelled, or its owner component destroyed.
  bool isDone() const { return completed_ || isCancelled() || isOwnerDestroyed(); }

  // The full duration once completed; the time reached when cancelled or paused; else the count.
  double GetTimeElapsed() const;
  double GetTimeRemaining() const { return duration_ - GetTimeElapsed(); }
  double GetRatioComplete() const { return GetTimeElapsed() / duration_; }
  double GetRatioRemaining() const { return GetTimeRemaining() / duration_; }

  // One frame of this timer; the TimerManager calls it.
  void Update();

  static void Reflect(engine::ClassBuilder<Timer>& c);

 private:
  friend struct TimerService;
  Timer(double duration, engine::Callback onComplete, engine::Callback onUpdate, bool isLooped,
        bool useRealTime, engine::Component* owner);
  double Now() const;
  // The earliest time of its clock at which the frame pass must look at this timer again.
  double WakeTime() const;
  // Tells the service after every change of state that moves that time.
  void Reschedule();

  double duration_;
  bool uses_real_time_;
  bool completed_ = false;
  double start_time_;
  std::optional<double> paused_elapsed_, cancelled_elapsed_;
  bool has_owner_;
  engine::Handle<engine::Component> owner_;
  engine::Callback on_complete_, on_update_;
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  size_t slot_ = kNoSlot;  // place in the service's pass; kNoSlot until the next pass takes it in
};

// Updates every registered timer once per frame. Created with the first registration, on its
// own scene object that survives scene changes; its timers go with it.
class TimerManager : public engine::Component {
  ENGINE_OBJECT(TimerManager, engine::Component)

 public:
  void Update() override;
  void OnDestroy() override;
};

class TimerExtensions : public engine::Object {
  ENGINE_OBJECT(TimerExtensions, engine::Object)

 public:
  // Register with `component` as the auto-destroy owner.
  static std::shared_ptr<Timer> AttachTimer(engine::Component* component, double duration,
                                            engine::Callback onComplete, engine::Callback onUpdate = nullptr,
                                            bool isLooped = false, bool useRealTime = false);
  static void Reflect(engine::ClassBuilder<TimerExtensions>& c);
};

}  // namespace Kelmora
