// A script sending an event to the scripts' own dispatcher through the host's bus, as game code
// does: `bus:SendEvent(name, nil, {four values})` in a compiled loop, against the same loop calling
// the dispatcher directly through `unpack` of the same table (what a plain Lua event bus costs).
// Both loops build the argument table per event, as the call sites do.
#define KELMORA_COUNT_ALLOCATIONS
#include <benchmark/benchmark.h>

#include <memory>

#include "bind/state.h"
#include "engine/core/log.h"
#include "host/event_manager.h"
#include "lua_bench_util.h"

namespace {

constexpr const char* kDispatcher = R"lua(
LuaEventManager = { count = 0 }
function LuaEventManager.SendEvent(eventType, sender, a, b, text, flag)
  if flag then LuaEventManager.count = LuaEventManager.count + a + b + #text end
end
)lua";

struct Fixture {
  std::unique_ptr<bind::LuaState> state;
  std::unique_ptr<benchutil::LuaLoop> subject, baseline;
  Fixture() {
    Kelmora::EventManager::StaticType();
    engine::Log::SetConsoleEnabled(false);
    state = std::make_unique<bind::LuaState>();
    engine::Log::SetConsoleEnabled(true);
    luaL_dostring(state->L(), kDispatcher);
    Kelmora::EventManager::instance().SetDispatcherLookup(
        [this]() -> engine::Callback { return state->GetFunction("LuaEventManager.SendEvent"); });
    subject = std::make_unique<benchutil::LuaLoop>(*state, R"lua(
      local n = ...
      local bus = Kelmora.EventManager.instance
      for i = 1, n do bus:SendEvent("BATTLE_HIT", nil, { i, 2, "card", true }) end
      return LuaEventManager.count)lua");
    baseline = std::make_unique<benchutil::LuaLoop>(*state, R"lua(
      local n = ...
      local unpack = unpack
      for i = 1, n do LuaEventManager.SendEvent("BATTLE_HIT", nil, unpack({ i, 2, "card", true })) end
      return LuaEventManager.count)lua");
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

constexpr int kEvents = 10000;

void ScriptEvent_Baseline(benchmark::State& s) { benchutil::RunLoop(s, *F().baseline, kEvents); }
void ScriptEvent_Subject(benchmark::State& s) { benchutil::RunLoop(s, *F().subject, kEvents); }

BENCHMARK(ScriptEvent_Baseline);
BENCHMARK(ScriptEvent_Subject);

}  // namespace

BENCHMARK_MAIN();
