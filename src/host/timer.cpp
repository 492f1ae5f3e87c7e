#include "host/timer.h"

#include <algorithm>
#include <vector>

#include "engine/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(Timer, "Kelmora.Timer")
ENGINE_DEFINE_TYPE(TimerManager, "Kelmora.TimerManager")
ENGINE_DEFINE_TYPE(TimerExtensions, "Kelmora.TimerExtensions")

namespace {

struct TimerService {
  engine::Handle<engine::Component> manager;
  std::vector<std::shared_ptr<Timer>> timers;
  std::vector<std::shared_ptr<Timer>> to_add;  // registered since the last update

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
};

}  // namespace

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
}

void Timer::Pause() {
  if (isPaused() || isDone()) return;
  paused_elapsed_ = GetTimeElapsed();
}

void Timer::Resume() {
  if (!isPaused() || isDone()) return;
  start_time_ = Now() - *paused_elapsed_;
  paused_elapsed_.reset();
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
  if (on_update_)
    on_update_->Call(std::vector<engine::Value>{engine::Value(std::min(now - start_time_, duration_))});
  // A callback may have cancelled the timer or destroyed its owner.
  if (isDone() || isPaused()) return;
  if (now - start_time_ < duration_) return;
  if (on_complete_) on_complete_->Call({});
  if (isDone()) return;
  if (isLooped)
    start_time_ = now;
  else
    completed_ = true;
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
  service.timers.clear();
  service.to_add.clear();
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
  service.timers.insert(service.timers.end(), service.to_add.begin(), service.to_add.end());
  service.to_add.clear();
  // Callbacks may register or cancel timers: iterate over a snapshot.
  std::vector<std::shared_ptr<Timer>> frame = service.timers;
  for (auto& t : frame) t->Update();
  std::erase_if(service.timers, [](const std::shared_ptr<Timer>& t) { return t->isDone(); });
}

void TimerManager::OnDestroy() {
  auto& service = TimerService::Get();
  if (service.manager.get() != this) return;
  service.timers.clear();
  service.to_add.clear();
  service.manager = nullptr;
}

void Timer::Reflect(engine::ClassBuilder<Timer>& c) {
  c.Property("duration", &Timer::duration);
  c.Field("isLooped", &Timer::isLooped);
  c.Property("isCompleted", &Timer::isCompleted);
  c.Property("usesRealTime", &Timer::usesRealTime);
  c.Property("isPaused", &Timer::isPaused);
  c.Property("isCancelled", &Timer::isCancelled);
  c.Property("isDone", &Timer::isDone);
  c.MethodFn("Cancel", [](Timer& t) { t.Cancel(); });
  c.MethodFn("Pause", [](Timer& t) { t.Pause(); });
  c.MethodFn("Resume", [](Timer& t) { t.Resume(); });
  c.Method("GetTimeElapsed", &Timer::GetTimeElapsed);
  c.Method("GetTimeRemaining", &Timer::GetTimeRemaining);
  c.Method("GetRatioComplete", &Timer::GetRatioComplete);
  c.Method("GetRatioRemaining", &Timer::GetRatioRemaining);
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
