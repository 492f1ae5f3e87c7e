// Cost of one player-loop frame with 1,000 active components that each have an empty per-frame
// hook, physics steps at the default step, against a plain loop of 1,000 virtual calls on
// objects of a component's size whose override the compiler cannot see (support/), so the calls
// stay virtual. PlayerLoop_TinyObjects shows the same calls on the smallest objects (the cost
// of memory); PlayerLoop_EmptyWorld the fixed cost of a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "support/virtual_objects.h"

namespace {

constexpr int kComponents = 1000;

class Empty : public engine::Component {
  ENGINE_OBJECT(Empty, engine::Component)

 public:
  void Update() override { benchmark::ClobberMemory(); }
};
ENGINE_DEFINE_TYPE(Empty, "bench.Empty")

void VirtualCalls(benchmark::State& state, size_t size) {
  std::vector<std::unique_ptr<benchsupport::Updatable>> objects;
  for (int i = 0; i < kComponents; ++i) objects.push_back(benchsupport::MakeUpdatable(size));
  for (auto _ : state)
    for (auto& o : objects) o->Update();
}

void PlayerLoop_Baseline(benchmark::State& state) { VirtualCalls(state, sizeof(Empty)); }
void PlayerLoop_TinyObjects(benchmark::State& state) { VirtualCalls(state, 1); }

void RunFrames(benchmark::State& state, int components) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  for (int i = 0; i < components; ++i) world.CreateGameObject("c")->AddComponent<Empty>();
  world.Step(*clock, 0);
  for (auto _ : state) world.Step(*clock, 1.0 / 30);
}

void PlayerLoop_Subject(benchmark::State& state) { RunFrames(state, kComponents); }
void PlayerLoop_EmptyWorld(benchmark::State& state) { RunFrames(state, 0); }

}  // namespace

BENCHMARK(PlayerLoop_Baseline);
BENCHMARK(PlayerLoop_TinyObjects);
BENCHMARK(PlayerLoop_Subject);
BENCHMARK(PlayerLoop_EmptyWorld);
BENCHMARK_MAIN();
