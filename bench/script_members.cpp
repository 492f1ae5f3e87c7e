// Ordinary members as game scripts call them, in compiled loops, each against the same loop on a
// plain Lua table: number and boolean getters (`go.activeSelf`, `tr.childCount`), a method
// (`tr:GetSiblingIndex()`), a static (`CRandUtility.Range(0, 10)`), a field write (`pm.ServerID`)
// and object properties (one read, `f.PlayerManager`, and the chain
// `Kelmora.GameFacade.Instance.PlayerManager`, remembered as stable properties, also beside a
// host call that keeps their checks in the loop). Range's own work
// (a subtractive generator's draw) is timed in C++ too.
#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "host/crand_utility.h"
#include "support/registry_scene.h"

namespace {

constexpr const char* kSetup = R"(
  MemberBench = {}
  local go = Kelmora.GameFacade.Instance.gameObject
  MemberBench.go, MemberBench.tr = go, go.transform
  local plain = { activeSelf = true, childCount = 3, x = 0 }
  function plain:GetSiblingIndex() return self.childCount end
  MemberBench.plain = plain
  MemberBench.Range = function(x, y) return x + (y - x) * 0.5 end
  LuaKelmora = { GameFacade = { Instance = { PlayerManager = plain } } }
)";

struct Case {
  const char* name;
  const char* subject;
  const char* baseline;
};

// Each loop adds what it read so that the read stays in the trace.
constexpr Case kCases[] = {
    {"ActiveSelf",
     "local n = ... local go, acc = MemberBench.go, 0 "
     "for i = 1, n do if go.activeSelf then acc = acc + 1 end end return acc",
     "local n = ... local go, acc = MemberBench.plain, 0 "
     "for i = 1, n do if go.activeSelf then acc = acc + 1 end end return acc"},
    {"ChildCount",
     "local n = ... local tr, acc = MemberBench.tr, 0 for i = 1, n do acc = acc + tr.childCount end return "
     "acc",
     "local n = ... local tr, acc = MemberBench.plain, 0 for i = 1, n do acc = acc + tr.childCount end "
     "return acc"},
    {"SiblingIndex",
     "local n = ... local tr, acc = MemberBench.tr, 0 "
     "for i = 1, n do acc = acc + tr:GetSiblingIndex() end return acc",
     "local n = ... local tr, acc = MemberBench.plain, 0 "
     "for i = 1, n do acc = acc + tr:GetSiblingIndex() end return acc"},
    {"StaticRange",
     "local n = ... local R, acc = Kelmora.CRandUtility, 0 for i = 1, n do acc = acc + R.Range(0, 10) end "
     "return acc",
     "local n = ... local R, acc = MemberBench, 0 for i = 1, n do acc = acc + R.Range(0, 10) end return acc"},
    {"FieldWrite",
     "local n = ... local pm = Kelmora.GameFacade.Instance.PlayerManager "
     "for i = 1, n do pm.ServerID = i end return pm.ServerID",
     "local n = ... local t = MemberBench.plain for i = 1, n do t.x = i end return t.x"},
    {"ObjectRead",
     "local n = ... local f, acc = Kelmora.GameFacade.Instance, 0 "
     "for i = 1, n do if f.PlayerManager then acc = acc + 1 end end return acc",
     "local n = ... local f, acc = LuaKelmora.GameFacade.Instance, 0 "
     "for i = 1, n do if f.PlayerManager then acc = acc + 1 end end return acc"},
    {"ObjectProperty",
     "local n = ... local acc = 0 "
     "for i = 1, n do if Kelmora.GameFacade.Instance.PlayerManager then acc = acc + 1 end end return acc",
     "local n = ... local acc = 0 "
     "for i = 1, n do if LuaKelmora.GameFacade.Instance.PlayerManager then acc = acc + 1 end end return acc"},
    // The chain beside a host call, which keeps the compiler from lifting the remembered
    // result's checks out of the loop: what a read costs when it stays in it.
    {"ObjectPropertyBesideCall",
     "local n = ... local tr, acc = MemberBench.tr, 0 for i = 1, n do acc = acc + tr:GetSiblingIndex() "
     "if Kelmora.GameFacade.Instance.PlayerManager then acc = acc + 1 end end return acc",
     "local n = ... local tr, acc = MemberBench.tr, 0 for i = 1, n do acc = acc + tr:GetSiblingIndex() "
     "if LuaKelmora.GameFacade.Instance.PlayerManager then acc = acc + 1 end end return acc"},
};

struct Fixture {
  benchsupport::RegistryScene scene{kSetup};
  int subject[std::size(kCases)], baseline[std::size(kCases)];
  Fixture() {
    for (size_t i = 0; i < std::size(kCases); ++i) {
      subject[i] = scene.Compile(kCases[i].subject);
      baseline[i] = scene.Compile(kCases[i].baseline);
    }
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

constexpr int kCalls = 100000;

void RunCase(benchmark::State& s, size_t i, bool subject) {
  Fixture& f = Shared();
  int chunk = subject ? f.subject[i] : f.baseline[i];
  f.scene.Run(chunk, kCalls);  // compiled before timing
  for (auto _ : s) benchmark::DoNotOptimize(f.scene.Run(chunk, kCalls));
  s.SetItemsProcessed(s.iterations() * kCalls);
}

void StaticRange_Native(benchmark::State& s) {
  Shared();
  int acc = 0;
  for (auto _ : s)
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(acc += Kelmora::CRandUtility::Range(0, 10));
  s.SetItemsProcessed(s.iterations() * kCalls);
}
BENCHMARK(StaticRange_Native)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetConsoleEnabled(false);
  Shared();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    for (bool subject : {true, false}) {
      std::string name = std::string(kCases[i].name) + (subject ? "_Subject" : "_Baseline");
      benchmark::RegisterBenchmark(name.c_str(), [i, subject](benchmark::State& s) {
        RunCase(s, i, subject);
      })->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
