// The asset manager's clean pass over 10,000 trackers, each held by one live scene object (so all
// stay), reported per tracker; against a loop that only asks each of those 10,000 holders whether
// it is alive, the least a pass must do. The pass also runs the bundle recycle check, a full Lua
// collection and the engine's unload of unreferenced assets, as it does in the game.
#include <benchmark/benchmark.h>

#include "bench_client.h"

namespace {

constexpr int kTrackers = 10000;

struct Trackers {
  benchsupport::Client client;
  std::vector<engine::Handle<engine::GameObject>> holders;
  Trackers() {
    auto asset = std::make_shared<engine::TextAsset>();
    for (int i = 0; i < kTrackers; ++i) {
      std::string route = "Bench/Route" + std::to_string(i);
      auto t = std::make_shared<Kelmora::AssetTracker>(route, asset);
      engine::GameObject* holder = client.world->CreateGameObject("holder");
      t->AddGloo(holder);
      holders.emplace_back(holder);
      client.assets->AssetCache[route] = t;
    }
  }
};

void CleanPass_Baseline(benchmark::State& state) {
  Trackers t;
  for (auto _ : state) {
    int alive = 0;
    for (const auto& h : t.holders) alive += h.get() != nullptr && !h->destroy_requested();
    benchmark::DoNotOptimize(alive);
  }
  state.counters["per_tracker"] = benchmark::Counter(
      double(kTrackers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void CleanPass_Subject(benchmark::State& state) {
  Trackers t;
  for (auto _ : state) t.client.assets->Clean();
  if (t.client.assets->AssetCache.size() != size_t(kTrackers)) state.SkipWithError("trackers were dropped");
  state.counters["per_tracker"] = benchmark::Counter(
      double(kTrackers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(CleanPass_Baseline);
BENCHMARK(CleanPass_Subject);
BENCHMARK_MAIN();
