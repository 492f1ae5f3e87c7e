#include "host/timer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(Timer, "Kelmora.Timer")
ENGINE_DEFINE_TYPE(TimerManager, "Kelmora.TimerManager")
ENGINE_DEFINE_TYPE(TimerExtensions, "Kelmora.TimerExtensions")

// The pass keeps, next to each timer, the time at which it next needs looking at, so that a
// frame with many timers that are not due reads one small record each and touches no timer.
struct TimerService {
  struct Wake {
    double at;  // on the timer's clock; -inf: every frame, +inf: not while it stays so
    bool real;
  };
  engine::Handle<engine::Component> manager;
  std::vector<std::shared_ptr<Timer>> timers;  // in registration order
  std::vector<Wake> wakes;                     // wakes[i] belongs to timers[i]
  std::vector<std::shared_ptr<Timer>> to_add;  // registered since the last pass
  bool in_pass = false;
  bool sweep = false;  // some timer may be done

  static TimerService& Get() {
    static TimerService service;
    return service;
  }
  bool started() const { return static_cast<bool>(manager); }

  void EnsureManager() {
    if (manager) return;
    engine::World* world = engine::World::Current();
    if (!world) throw engine::BindError("Timer.Register: no world runs frames");
    engine::GameObject* go = world->CreateGameObject("TimerManager");
    go->set_dont_destroy_on_load(true);
    manager = engine::Handle<engine::Component>(go->AddComponent<TimerManager>());
  }

  template <typename F>
  void ForAll(F&& f) {
    for (auto& t : timers) f(*t);
    for (auto& t : to_add) f(*t);
  }

  void Clear() {
    for (auto& t : timers) t->slot_ = Timer::kNoSlot;
    timers.clear();
    wakes.clear();
    to_add.clear();
  }

  void TakeInNew() {
    for (auto& t : to_add) {
      t->slot_ = timers.size();
      timers.push_back(std::move(t));
      wakes.push_back({timers.back()->WakeTime(), timers.back()->usesRealTime()});
    }
    to_add.clear();
  }

  void Sweep() {
    size_t kept = 0;
    for (size_t i = 0; i < timers.size(); ++i) {
      if (timers[i]->isDone()) {
        timers[i]->slot_ = Timer::kNoSlot;
        continue;
      }
      timers[kept] = std::move(timers[i]);
      wakes[kept] = wakes[i];
      timers[kept]->slot_ = kept;
      ++kept;
    }
    timers.resize(kept);
    wakes.resize(kept);
    sweep = false;
  }

  void Pass() {
    TakeInNew();
    engine::World* world = engine::World::Current();
    const double game = world ? world->time().time : 0;
    const double real = world ? world->time().realtimeSinceStartup : 0;
    // Callbacks may register timers (they wait in to_add) or cancel them (marked only): the
    // list keeps its size and order during the pass.
    struct InPass {
      bool& flag;
      explicit InPass(bool& f) : flag(f) { flag = true; }
      ~InPass() { flag = false; }
    } in(in_pass);
    const Wake* w = wakes.data();
    size_t n = wakes.size();
    for (size_t i = 0; i < n; ++i) {
      const double now = w[i].real ? real : game;
      if (now < w[i].at) [[likely]]
        continue;
      Timer& t = *timers[i];
      t.Update();
      if (t.isDone()) sweep = true;
      w = wakes.data();
      n = wakes.size();
    }
    if (sweep) Sweep();
  }
};

Timer::Timer(double duration, engine::Callback onComplete, engine::Callback onUpdate, bool looped,
             bool useRealTime, engine::Component* owner)
    : isLooped(looped),
      duration_(duration),
      uses_real_time_(useRealTime),
      has_owner_(owner != nullptr),
      owner_(owner),
      on_complete_(std::move(onComplete)),
      on_update_(std::move(onUpdate)) {
  start_time_ = Now();
}

double Timer::WakeTime() const {
  constexpr double kAlways = -std::numeric_limits<double>::infinity();
  // An onUpdate runs every frame; an owner may go any frame; a done timer waits for the sweep.
  if (on_update_ || has_owner_ || completed_ || isCancelled()) return kAlways;
  if (isPaused()) return std::numeric_limits<double>::infinity();
  // Due once now - start >= duration. The sum rounds differently from that difference, so the
  // pass looks a few units of the last place early; Update decides with the difference itself.
  double due = start_time_ + duration_;
  return due - std::abs(due) * 1e-14;
}

void Timer::Reschedule() {
  auto& service = TimerService::Get();
  if (slot_ == kNoSlot) return;
  service.wakes[slot_].at = WakeTime();
  if (isDone()) service.sweep = true;
}

std::shared_ptr<Timer> Timer::Register(double duration, engine::Callback onComplete,
                                       engine::Callback onUpdate, bool looped, bool useRealTime,
                                       engine::Component* owner) {
  auto& service = TimerService::Get();
  service.EnsureManager();
  std::shared_ptr<Timer> timer(
      new Timer(duration, std::move(onComplete), std::move(onUpdate), looped, useRealTime, owner));
  service.to_add.push_back(timer);
  return timer;
}

double Timer::Now() const {
  engine::World* world = engine::World::Current();
  if (!world) return 0;
  return uses_real_time_ ? world->time().realtimeSinceStartup : world->time().time;
}

bool Timer::isOwnerDestroyed() const {
  if (!has_owner_) return false;
  engine::Component* owner = owner_.get();
  // Destruction completes at the end of the frame; a requested one already counts.
  return !owner || owner->destroy_requested() ||
         (owner->gameObject() && owner->gameObject()->destroy_requested());
}

void Timer::Cancel() {
  if (isDone()) return;
  cancelled_elapsed_ = GetTimeElapsed();
  paused_elapsed_.reset();
  Reschedule();
}

void Timer::Pause() {
  if (isPaused() || isDone()) return;
  paused_elapsed_ = GetTimeElapsed();
  Reschedule();
}

void Timer::Resume() {
  if (!isPaused() || isDone()) return;
  start_time_ = Now() - *paused_elapsed_;
  paused_elapsed_.reset();
  Reschedule();
}

double Timer::GetTimeElapsed() const {
  if (completed_) return duration_;
  if (cancelled_elapsed_) return *cancelled_elapsed_;
  if (paused_elapsed_) return *paused_elapsed_;
  return std::min(Now() - start_time_, duration_);
}

void Timer::Update() {
  if (isDone() || isPaused()) return;
  double now = Now();
  if (on_update_) {
    const engine::Value elapsed(std::min(now - start_time_, duration_));
    on_update_->Call(std::span<const engine::Value>(&elapsed, 1));
  }
  // A callback may have cancelled the timer or destroyed its owner.
  if (isDone() || isPaused()) return;
  if (now - start_time_ < duration_) return;
  if (on_complete_) on_complete_->Call({});
  if (isDone()) return;
  if (isLooped)
    start_time_ = now;
  else
    completed_ = true;
  Reschedule();
}

void Timer::Cancel(const std::shared_ptr<Timer>& t) {
  if (t) t->Cancel();
}
void Timer::Pause(const std::shared_ptr<Timer>& t) {
  if (t) t->Pause();
}
void Timer::Resume(const std::shared_ptr<Timer>& t) {
  if (t) t->Resume();
}

void Timer::CancelAllRegisteredTimers() {
  auto& service = TimerService::Get();
  if (!service.started()) return;
  service.ForAll([](Timer& t) { t.Cancel(); });
  service.to_add.clear();
  // During a pass the list stays as it is (the pass is walking it); the sweep drops them.
  if (!service.in_pass) service.Clear();
}

void Timer::PauseAllRegisteredTimers() {
  auto& service = TimerService::Get();
  if (service.started()) service.ForAll([](Timer& t) { t.Pause(); });
}

void Timer::ResumeAllRegisteredTimers() {
  auto& service = TimerService::Get();
  if (service.started()) service.ForAll([](Timer& t) { t.Resume(); });
}

void TimerManager::Update() {
  auto& service = TimerService::Get();
  if (service.manager.get() != this) return;
  service.Pass();
}

void TimerManager::OnDestroy() {
  auto& service = TimerService::Get();
  if (service.manager.get() != this) return;
  service.Clear();
  service.manager = nullptr;
}

void Timer::Reflect(engine::ClassBuilder<Timer>& c) {
  c.Property("duration", &Timer::duration).Hot();
  c.Field("isLooped", &Timer::isLooped);
  c.Property("isCompleted", &Timer::isCompleted).Hot();
  c.Property("usesRealTime", &Timer::usesRealTime).Hot();
  c.Property("isPaused", &Timer::isPaused).Hot();
  c.Property("isCancelled", &Timer::isCancelled).Hot();
  c.Property("isDone", &Timer::isDone).Hot();
  c.MethodFn("Cancel", [](Timer& t) { t.Cancel(); });
  c.MethodFn("Pause", [](Timer& t) { t.Pause(); });
  c.MethodFn("Resume", [](Timer& t) { t.Resume(); });
  c.Method("GetTimeElapsed", &Timer::GetTimeElapsed).Hot();
  c.Method("GetTimeRemaining", &Timer::GetTimeRemaining).Hot();
  c.Method("GetRatioComplete", &Timer::GetRatioComplete).Hot();
  c.Method("GetRatioRemaining", &Timer::GetRatioRemaining).Hot();
  c.StaticMethodFn("Register", [](double duration, engine::Callback onComplete, engine::Callback onUpdate,
                                  bool isLooped, bool useRealTime, engine::Component* owner) {
    return Timer::Register(duration, std::move(onComplete), std::move(onUpdate), isLooped, useRealTime,
                           owner);
  });
  c.StaticMethodFn("Cancel", [](std::shared_ptr<Timer> t) { Timer::Cancel(t); });
  c.StaticMethodFn("Pause", [](std::shared_ptr<Timer> t) { Timer::Pause(t); });
  c.StaticMethodFn("Resume", [](std::shared_ptr<Timer> t) { Timer::Resume(t); });
  c.StaticMethod("CancelAllRegisteredTimers", &Timer::CancelAllRegisteredTimers);
  c.StaticMethod("PauseAllRegisteredTimers", &Timer::PauseAllRegisteredTimers);
  c.StaticMethod("ResumeAllRegisteredTimers", &Timer::ResumeAllRegisteredTimers);
}

std::shared_ptr<Timer> TimerExtensions::AttachTimer(engine::Component* component, double duration,
                                                    engine::Callback onComplete, engine::Callback onUpdate,
                                                    bool isLooped, bool useRealTime) {
  return Timer::Register(duration, std::move(onComplete), std::move(onUpdate), isLooped, useRealTime,
                         component);
}

void TimerExtensions::Reflect(engine::ClassBuilder<TimerExtensions>& c) {
  c.StaticMethod("AttachTimer", &TimerExtensions::AttachTimer);
}

}  // namespace Kelmora
