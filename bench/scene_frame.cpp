// Frames of a scene that does nothing: N objects without per-frame hooks (a tenth of them images
// on one canvas, the rest in trees under many roots), an event system and no input. Reported per
// object (manual time: frame time / N), so Subject (100,000 objects) against Baseline (1,000) is
// how the cost per object grows; median_frame_us is the frame itself. SceneTeardown_* destroy
// every root in one frame, per object likewise.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"

namespace {

struct Scene {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::unique_ptr<engine::World> world = std::make_unique<engine::World>(clock);
  explicit Scene(int objects) {
    engine::Input::Reset();
    engine::Screen::SetSize(1280, 720);
    world->CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    auto* root = world->CreateGameObject("Canvas");
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<engine::Canvas>();
    for (int i = 0; i < objects / 10; ++i) {
      auto* image = world->CreateGameObject("image", root->transform());
      image->AddComponent<engine::RectTransform>()->set_anchoredPosition({float(i % 50) * 20, float(i / 50)});
      image->AddComponent<engine::Image>();
      auto* tree = world->CreateGameObject("tree");
      for (int k = 0; k < 8; ++k) world->CreateGameObject("leaf", tree->transform());
    }
    Step();
    Step();
  }
  void Step() { world->Step(*clock, 1.0 / 30); }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Frames(benchmark::State& s, int objects) {
  Scene scene(objects);
  double total = 0;
  for (auto _ : s) {
    auto start = std::chrono::steady_clock::now();
    scene.Step();
    double t = Seconds(start);
    total += t;
    s.SetIterationTime(t / objects);
  }
  s.counters["median_frame_us"] = total / static_cast<double>(s.iterations()) * 1e6;
}

void Teardown(benchmark::State& s, int objects) {
  for (auto _ : s) {
    s.PauseTiming();
    auto scene = std::make_unique<Scene>(objects);
    std::vector<engine::GameObject*> roots = scene->world->roots();
    s.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    for (engine::GameObject* g : roots) scene->world->Destroy(g);
    scene->Step();
    s.SetIterationTime(Seconds(start) / objects);
    s.PauseTiming();
    scene.reset();
    s.ResumeTiming();
  }
}

void SceneFrame_Baseline(benchmark::State& s) { Frames(s, 1000); }
void SceneFrame_10k(benchmark::State& s) { Frames(s, 10000); }
void SceneFrame_Subject(benchmark::State& s) { Frames(s, 100000); }
void SceneTeardown_Baseline(benchmark::State& s) { Teardown(s, 1000); }
void SceneTeardown_10k(benchmark::State& s) { Teardown(s, 10000); }
void SceneTeardown_Subject(benchmark::State& s) { Teardown(s, 100000); }

BENCHMARK(SceneFrame_Baseline)->UseManualTime()->Iterations(300);
BENCHMARK(SceneFrame_10k)->UseManualTime()->Iterations(300);
BENCHMARK(SceneFrame_Subject)->UseManualTime()->Iterations(300);
BENCHMARK(SceneTeardown_Baseline)->UseManualTime()->Iterations(5);
BENCHMARK(SceneTeardown_10k)->UseManualTime()->Iterations(5);
BENCHMARK(SceneTeardown_Subject)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
