// Cost of one player-loop frame with 1,000 active components that each have an empty per-frame
// hook, against a plain loop of 1,000 virtual calls. scripts/bench.sh prints the ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/world.h"

namespace {

constexpr int kComponents = 1000;

class Empty : public engine::Component {
  ENGINE_OBJECT(Empty, engine::Component)

 public:
  void Update() override { benchmark::ClobberMemory(); }
};
ENGINE_DEFINE_TYPE(Empty, "bench.Empty")

struct Base {
  virtual ~Base() = default;
  virtual void Update() = 0;
};
struct Impl : Base {
  void Update() override { benchmark::ClobberMemory(); }
};

void PlayerLoop_Baseline(benchmark::State& state) {
  std::vector<std::unique_ptr<Base>> objects;
  for (int i = 0; i < kComponents; ++i) objects.push_back(std::make_unique<Impl>());
  for (auto _ : state)
    for (auto& o : objects) o->Update();
}

void PlayerLoop_Subject(benchmark::State& state) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  for (int i = 0; i < kComponents; ++i) world.CreateGameObject("c")->AddComponent<Empty>();
  world.time().fixedDeltaTime = 0;  // no physics steps: this measures the frame phases themselves
  world.Step(*clock, 0);
  for (auto _ : state) world.Step(*clock, 1.0 / 30);
}

}  // namespace

BENCHMARK(PlayerLoop_Baseline);
BENCHMARK(PlayerLoop_Subject);
BENCHMARK_MAIN();
