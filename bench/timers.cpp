// The timer service's frame pass. Idle: 10,000 registered timers that are not due and have no
// onUpdate, against a plain loop over 10,000 structs comparing a time. Firing: a looped timer
// that fires every frame into a Lua onComplete, against a raw lua_pcall of the same function.
// Update: a timer with a Lua onUpdate, against a raw lua_pcall passing the same number. The
// firing and update cases count heap allocations per call (allocs_per_op).
#define KELMORA_COUNT_ALLOCATIONS
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/timer.h"
#include "lua_bench_util.h"

namespace {

constexpr int kTimers = 10000;

struct Fixture {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  std::unique_ptr<bind::LuaState> state;
  std::shared_ptr<bind::LuaFunction> on_complete, on_update;
  int complete_ref = LUA_NOREF, update_ref = LUA_NOREF;

  Fixture() {
    engine::Log::SetConsoleEnabled(false);
    state = std::make_unique<bind::LuaState>();
    engine::Log::SetConsoleEnabled(true);
    luaL_dostring(state->L(),
                  "count = 0 function done() count = count + 1 end "
                  "function step(elapsed) count = count + elapsed end");
    on_complete = state->GetFunction("done");
    on_update = state->GetFunction("step");
    lua_getglobal(state->L(), "done");
    complete_ref = luaL_ref(state->L(), LUA_REGISTRYINDEX);
    lua_getglobal(state->L(), "step");
    update_ref = luaL_ref(state->L(), LUA_REGISTRYINDEX);
    world.Step(*clock, 1.0 / 30);
  }
  // Drops every timer and runs a frame so that the service starts empty.
  void Reset() {
    Kelmora::Timer::CancelAllRegisteredTimers();
    world.Step(*clock, 1.0 / 30);
  }
  Kelmora::TimerManager* Manager() {
    for (engine::GameObject* go : world.roots())
      if (auto* m = go->GetComponent<Kelmora::TimerManager>()) return m;
    return nullptr;
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// The pass itself, without the rest of the frame: the manager's per-frame hook.
void TimerIdle_Subject(benchmark::State& s) {
  Fixture& f = F();
  f.Reset();
  for (int i = 0; i < kTimers; ++i) Kelmora::Timer::Register(1e9, f.on_complete);
  f.world.Step(*f.clock, 1.0 / 30);
  Kelmora::TimerManager* manager = f.Manager();
  for (auto _ : s) manager->Update();
  f.Reset();
}

struct PlainTimer {
  double start, duration;
  bool looped, paused;
};

void TimerIdle_Baseline(benchmark::State& s) {
  std::vector<PlainTimer> timers(kTimers, PlainTimer{0, 1e9, false, false});
  double now = 1;
  benchmark::DoNotOptimize(timers.data());
  for (auto _ : s) {
    int due = 0;
    for (const PlainTimer& t : timers) due += now - t.start >= t.duration;
    benchmark::DoNotOptimize(due);
    benchmark::ClobberMemory();
  }
}

template <typename Setup>
void RunTimerCalls(benchmark::State& s, Setup setup) {
  Fixture& f = F();
  f.Reset();
  setup(f);
  f.world.Step(*f.clock, 1.0 / 30);
  Kelmora::TimerManager* manager = f.Manager();
  f.clock->Advance(1.0 / 30);
  manager->Update();
  uint64_t before = benchutil::g_allocations.load();
  for (auto _ : s) manager->Update();
  s.counters["allocs_per_op"] =
      static_cast<double>(benchutil::g_allocations.load() - before) / static_cast<double>(s.iterations());
  f.Reset();
}

void TimerFire_Subject(benchmark::State& s) {
  RunTimerCalls(s, [](Fixture& f) { Kelmora::Timer::Register(0, f.on_complete, nullptr, true); });
}
void TimerFire_Baseline(benchmark::State& s) {
  lua_State* L = F().state->L();
  for (auto _ : s) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, F().complete_ref);
    if (lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
  }
}
void TimerUpdate_Subject(benchmark::State& s) {
  RunTimerCalls(s, [](Fixture& f) { Kelmora::Timer::Register(1e9, nullptr, f.on_update); });
}
void TimerUpdate_Baseline(benchmark::State& s) {
  lua_State* L = F().state->L();
  for (auto _ : s) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, F().update_ref);
    lua_pushnumber(L, 0.5);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
  }
}

BENCHMARK(TimerIdle_Baseline);
BENCHMARK(TimerIdle_Subject);
BENCHMARK(TimerFire_Baseline);
BENCHMARK(TimerFire_Subject);
BENCHMARK(TimerUpdate_Baseline);
BENCHMARK(TimerUpdate_Subject);

}  // namespace

BENCHMARK_MAIN();
