// What the profiler trace's spans cost while no trace runs: one frame of 1,000 components with
// an empty Update and physics at the default step, built twice: with the spans compiled in
// (frame_trace: FrameTrace_Subject) and compiled out (frame_trace_baseline: FrameTrace_Baseline).
// scripts/bench.sh runs both and prints the ratio.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/world.h"

namespace {

class Empty : public engine::Component {
  ENGINE_OBJECT(Empty, engine::Component)

 public:
  void Update() override { benchmark::ClobberMemory(); }
};
ENGINE_DEFINE_TYPE(Empty, "bench.TraceEmpty")

void Frames(benchmark::State& state) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  for (int i = 0; i < 1000; ++i) world.CreateGameObject("c")->AddComponent<Empty>();
  world.Step(*clock, 0);
  for (auto _ : state) world.Step(*clock, 1.0 / 30);
}

}  // namespace

#ifdef KELMORA_NO_TRACE
BENCHMARK(Frames)->Name("FrameTrace_Baseline");
#else
BENCHMARK(Frames)->Name("FrameTrace_Subject");
#endif
BENCHMARK_MAIN();
