// AssetManager.LoadSync of a template whose bundle is open and tracked, per instance, against
// instantiating the same template straight from memory (the template asset itself). Instances
// are destroyed as they come, the frame that carries the destruction out runs every 64.
#include <benchmark/benchmark.h>

#include "bench_client.h"
#include "engine/assets/assets.h"

namespace {

constexpr const char* kRoute = "Prefab/UI/ItemCard";

template <typename Make>
void Instances(benchmark::State& state, benchsupport::Client& client, Make make) {
  int n = 0;
  for (auto _ : state) {
    engine::GameObject* go = make();
    benchmark::DoNotOptimize(go);
    client.world->Destroy(go);
    if (++n % 64 == 0) {
      state.PauseTiming();
      client.Frames(1);
      if (auto it = client.assets->AssetCache.find(kRoute); it != client.assets->AssetCache.end())
        it->second->RefCount();
      state.ResumeTiming();
    }
  }
}

void LoadSync_Baseline(benchmark::State& state) {
  benchsupport::Client client;
  engine::GameObject* first = client.assets->LoadSync(kRoute);
  auto tpl = client.assets->AssetCache.at(kRoute)->asset();
  auto* t = engine::Cast<engine::Template>(tpl.get());
  Instances(state, client, [&] { return t->Instantiate(*client.world); });
  benchmark::DoNotOptimize(first);
}

void LoadSync_Subject(benchmark::State& state) {
  benchsupport::Client client;
  engine::GameObject* first = client.assets->LoadSync(kRoute);
  Instances(state, client, [&] { return client.assets->LoadSync(kRoute); });
  benchmark::DoNotOptimize(first);
}

}  // namespace

BENCHMARK(LoadSync_Baseline);
BENCHMARK(LoadSync_Subject);
BENCHMARK_MAIN();
