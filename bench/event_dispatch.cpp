// EventManager.SendEvent with four arguments into a Lua dispatcher, against a raw lua_pcall
// of the same Lua function with the same six values. Reports SendEvent/raw.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bind/lua.h"
#include "bind/state.h"
#include "engine/log.h"
#include "host/event_manager.h"

namespace {

constexpr const char* kDispatcher = R"lua(
LuaEventManager = { count = 0 }
function LuaEventManager.SendEvent(eventType, sender, msg, module, text, code)
  LuaEventManager.count = LuaEventManager.count + msg + code
end
)lua";

struct Fixture {
  bind::LuaState state;
  int dispatcher_ref;
  const std::vector<engine::Value> args{engine::Value(1001), engine::Value(12), engine::Value("{\"hp\":10}"),
                                        engine::Value(0)};
  Fixture() {
    lua_State* L = state.L();
    luaL_dostring(L, kDispatcher);
    lua_getglobal(L, "LuaEventManager");
    lua_getfield(L, -1, "SendEvent");
    dispatcher_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    Kelmora::EventManager::instance().SetDispatcherLookup(
        [this]() -> engine::Callback { return state.GetFunction("LuaEventManager.SendEvent"); });
  }
  __attribute__((noinline)) void Send() {
    Kelmora::EventManager::instance().SendEvent("CLIENT_NET_RECEIVED", nullptr, args);
  }
  // What a hand-written host would do: push the same values and pcall.
  __attribute__((noinline)) void Raw() {
    lua_State* L = state.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, dispatcher_ref);
    lua_pushstring(L, "CLIENT_NET_RECEIVED");
    lua_pushnil(L);
    lua_pushnumber(L, 1001);
    lua_pushnumber(L, 12);
    lua_pushstring(L, "{\"hp\":10}");
    lua_pushnumber(L, 0);
    if (lua_pcall(L, 6, 0, 0) != 0) lua_pop(L, 1);
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

constexpr int kEvents = 100000;

void BM_RawPcall(benchmark::State& s) {
  for (auto _ : s)
    for (int i = 0; i < kEvents; ++i) Shared().Raw();
}
void BM_SendEvent(benchmark::State& s) {
  for (auto _ : s)
    for (int i = 0; i < kEvents; ++i) Shared().Send();
}
BENCHMARK(BM_RawPcall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendEvent)->Unit(benchmark::kMillisecond);

template <typename F>
double Best(F&& f) {
  int reps = std::getenv("KELMORA_BENCH_REPS") ? std::atoi(std::getenv("KELMORA_BENCH_REPS")) : 15;
  double best = 1e9;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvents; ++i) f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetConsoleEnabled(false);
  Shared();
  engine::Log::SetConsoleEnabled(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  double send = Best([] { Shared().Send(); });
  double raw = Best([] { Shared().Raw(); });
  std::printf("per event: SendEvent %.1f ns, raw lua_pcall %.1f ns\n", send * 1e9 / kEvents,
              raw * 1e9 / kEvents);
  std::printf("ratio SendEvent/raw lua_pcall: %.2fx (goal <= 1.5x)\n", send / raw);
  benchmark::Shutdown();
  return 0;
}
