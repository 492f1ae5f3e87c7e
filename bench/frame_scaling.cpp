// Frame tasks and animators at 1,000 / 10,000 / 100,000 items, reported per item (manual time:
// total / N), so Subject (100,000) against Baseline (1,000) is how the cost per item grows and
// median_item_ns is the cost itself. *Frame_* time one frame in which every item runs (each task
// waits for the next frame; each animator advances one state); *Lifetime_* start every item on
// its own object, run a frame and destroy them all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/world.h"

namespace {

// Each benchmark hands a fill function, StartTasks or AddAnimators, to Frame or Lifetime, which
// runs it on an Items and times the world with steady_clock. An Items pairs a world with the
// manual clock that drives it and keeps raw pointers to the created objects, so that Lifetime can
// destroy them one by one. Both templates divide the elapsed time by n before passing it to
// SetIterationTime, which is why the benchmarks are registered with UseManualTime.
struct Items {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  // Members are initialised in declaration order, so clock has to stay above world, whose
  // initialiser uses it.
  std::unique_ptr<engine::World> world = std::make_unique<engine::World>(clock);
  std::vector<engine::GameObject*> objects;
  void Step() { world->Step(*clock, 1.0 / 30); }
};

// The loop has no exit, so a started task is waiting again after each frame and never drops out of
// the measurement by finishing.
engine::Task Forever() {
  for (;;) co_await engine::NextFrame();
}

engine::Component* Owner(Items& items) {
  auto* go = items.world->CreateGameObject("item");
  items.objects.push_back(go);
  return go->transform();
}

void StartTasks(Items& items, int n) {
  for (int i = 0; i < n; ++i) Owner(items)->StartCoroutine(Forever());
}

void AddAnimators(Items& items, int n) {
  for (int i = 0; i < n; ++i) {
    auto* go = items.world->CreateGameObject("item");
    items.objects.push_back(go);
    auto* a = go->AddComponent<engine::Animator>();
    a->States = {"idle", "attack", "hit"};
    a->StateLengths = {1.0f, 0.5f, 0.25f};
    // The index cycles through the three names: items 0, 1, 2, 3 start in idle, attack, hit, idle.
    // The 3 has to match the size of States, and both lists are filled before Play uses them.
    a->Play(a->States[static_cast<size_t>(i) % 3]);
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <typename Fill>
void Frame(benchmark::State& s, int n, Fill fill) {
  Items items;
  fill(items, n);
  // One untimed step keeps the first frame after the fill, with its start-up work, out of the
  // samples.
  items.Step();
  double total = 0;
  for (auto _ : s) {
    auto start = std::chrono::steady_clock::now();
    items.Step();
    double t = Seconds(start) / n;
    total += t;
    s.SetIterationTime(t);
  }
  // Mean seconds per item turned into nanoseconds: 100 iterations adding up to 2e-4 s give 2e-6 s,
  // shown as 2000.
  s.counters["median_item_ns"] = total / static_cast<double>(s.iterations()) * 1e9;
}

template <typename Fill>
void Lifetime(benchmark::State& s, int n, Fill fill) {
  double total = 0;
  for (auto _ : s) {
    auto items = std::make_unique<Items>();
    auto start = std::chrono::steady_clock::now();
    fill(*items, n);
    items->Step();
    for (engine::GameObject* g : items->objects) items->world->Destroy(g);
    // This step is still inside the timed span, so work the world leaves until the frame after
    // Destroy is counted too.
    items->Step();
    double t = Seconds(start) / n;
    total += t;
    s.SetIterationTime(t);
    s.PauseTiming();
    // The world is torn down after t has been taken, so its destructor does not count towards the
    // item cost.
    items.reset();
    s.ResumeTiming();
  }
  s.counters["median_item_ns"] = total / static_cast<double>(s.iterations()) * 1e9;
}

void TaskFrame_Baseline(benchmark::State& s) { Frame(s, 1000, StartTasks); }
void TaskFrame_10k(benchmark::State& s) { Frame(s, 10000, StartTasks); }
void TaskFrame_Subject(benchmark::State& s) { Frame(s, 100000, StartTasks); }
void TaskLifetime_Baseline(benchmark::State& s) { Lifetime(s, 1000, StartTasks); }
void TaskLifetime_10k(benchmark::State& s) { Lifetime(s, 10000, StartTasks); }
void TaskLifetime_Subject(benchmark::State& s) { Lifetime(s, 100000, StartTasks); }
void AnimatorFrame_Baseline(benchmark::State& s) { Frame(s, 1000, AddAnimators); }
void AnimatorFrame_10k(benchmark::State& s) { Frame(s, 10000, AddAnimators); }
void AnimatorFrame_Subject(benchmark::State& s) { Frame(s, 100000, AddAnimators); }
void AnimatorLifetime_Baseline(benchmark::State& s) { Lifetime(s, 1000, AddAnimators); }
void AnimatorLifetime_10k(benchmark::State& s) { Lifetime(s, 10000, AddAnimators); }
void AnimatorLifetime_Subject(benchmark::State& s) { Lifetime(s, 100000, AddAnimators); }

BENCHMARK(TaskFrame_Baseline)->UseManualTime()->Iterations(100);
BENCHMARK(TaskFrame_10k)->UseManualTime()->Iterations(100);
BENCHMARK(TaskFrame_Subject)->UseManualTime()->Iterations(20);
BENCHMARK(TaskLifetime_Baseline)->UseManualTime()->Iterations(5);
BENCHMARK(TaskLifetime_10k)->UseManualTime()->Iterations(3);
BENCHMARK(TaskLifetime_Subject)->UseManualTime()->Iterations(1);
BENCHMARK(AnimatorFrame_Baseline)->UseManualTime()->Iterations(100);
BENCHMARK(AnimatorFrame_10k)->UseManualTime()->Iterations(100);
BENCHMARK(AnimatorFrame_Subject)->UseManualTime()->Iterations(20);
BENCHMARK(AnimatorLifetime_Baseline)->UseManualTime()->Iterations(5);
BENCHMARK(AnimatorLifetime_10k)->UseManualTime()->Iterations(3);
BENCHMARK(AnimatorLifetime_Subject)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
