// Cost of one player-loop frame with 1,000 active components that each have an empty per-frame
// hook, against a plain loop of 1,000 virtual calls on objects of a component's size.
// scripts/bench.sh prints the ratio; compare PlayerLoop_TinyObjects by hand for the cost of memory.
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
// Padding: objects the size of a component, so both loops walk the same amount of memory and the
// ratio shows the loop's own cost.
template <size_t Pad>
struct Impl : Base {
  char payload[Pad] = {};
  void Update() override { benchmark::ClobberMemory(); }
};

template <typename T>
void VirtualCalls(benchmark::State& state) {
  std::vector<std::unique_ptr<Base>> objects;
  for (int i = 0; i < kComponents; ++i) objects.push_back(std::make_unique<T>());
  for (auto _ : state)
    for (auto& o : objects) o->Update();
}

void PlayerLoop_Baseline(benchmark::State& state) { VirtualCalls<Impl<sizeof(Empty) - sizeof(Base)>>(state); }
// The same calls on the smallest possible objects, which all fit in the first-level cache.
void PlayerLoop_TinyObjects(benchmark::State& state) { VirtualCalls<Impl<1>>(state); }

void RunFrames(benchmark::State& state, int components) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  for (int i = 0; i < components; ++i) world.CreateGameObject("c")->AddComponent<Empty>();
  world.time().fixedDeltaTime = 0;  // no physics steps: this measures the frame phases themselves
  world.Step(*clock, 0);
  for (auto _ : state) world.Step(*clock, 1.0 / 30);
}

void PlayerLoop_Subject(benchmark::State& state) { RunFrames(state, kComponents); }
// The fixed cost of a frame, without components.
void PlayerLoop_EmptyWorld(benchmark::State& state) { RunFrames(state, 0); }

}  // namespace

BENCHMARK(PlayerLoop_Baseline);
BENCHMARK(PlayerLoop_TinyObjects);
BENCHMARK(PlayerLoop_Subject);
BENCHMARK(PlayerLoop_EmptyWorld);
BENCHMARK_MAIN();
