// A script reads settings through PlayerPrefsManager:GetIntByKey, against the same loop reading a
// Lua table. Both loops pick their key from the same list of 16 keys, so neither read can be
// hoisted out of the loop.
#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "support/registry_scene.h"

namespace {

// Leaves its lists in globals, where the two chunks below find them. Key number i holds the value
// i in both the table and the preferences.
constexpr const char* kSetup = R"(
  PrefsBenchKeys = {}
  PrefsBenchTable = {}
  local prefs = Kelmora.GameFacade.Instance.PlayerManager
  for i = 1, 16 do
    local key = "BENCH_KEY_" .. i
    PrefsBenchKeys[i] = key
    PrefsBenchTable[key] = i
    prefs:SetIntKey(key, i)
  end
)";
// The index i % 16 + 1 stays within 1 to 16: i = 1 picks key 2 and i = 16 picks key 1. For 100000
// reads that is 6250 rounds of 136, so a sum of 850000 means every read found its value.
constexpr const char* kSubject = R"(
  local n = ...
  local prefs = Kelmora.GameFacade.Instance.PlayerManager
  local keys = PrefsBenchKeys
  local acc = 0
  for i = 1, n do acc = acc + prefs:GetIntByKey(keys[i % 16 + 1], -1) end
  return acc
)";
// The `or -1` stands for the default argument that the other loop passes.
constexpr const char* kBaseline = R"(
  local n = ...
  local t = PrefsBenchTable
  local keys = PrefsBenchKeys
  local acc = 0
  for i = 1, n do acc = acc + (t[keys[i % 16 + 1]] or -1) end
  return acc
)";

// `scene` must stay first, since the chunk handles are compiled in it.
struct Fixture {
  benchsupport::RegistryScene scene{kSetup};
  int subject = scene.Compile(kSubject), baseline = scene.Compile(kBaseline);
  double Run(int chunk, int n) { return scene.Run(chunk, n); }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

constexpr int kReads = 100000;

void PrefsRead_Subject(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(Shared().Run(Shared().subject, kReads));
  s.SetItemsProcessed(s.iterations() * kReads);
}
void PrefsRead_Baseline(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(Shared().Run(Shared().baseline, kReads));
  s.SetItemsProcessed(s.iterations() * kReads);
}
BENCHMARK(PrefsRead_Subject)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrefsRead_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetConsoleEnabled(false);
  // Builds the scene before the benchmarks run, so its cost is not in the first measurement.
  Shared();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
