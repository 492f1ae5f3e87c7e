// Delivering one server message to the scripts' dispatcher as the network manager does: the
// arguments built per event from the message (numbers and a 200-byte text body), through
// EventManager::Send, against a raw lua_pcall that pushes the same values from the message.
#define KELMORA_COUNT_ALLOCATIONS
#include <benchmark/benchmark.h>

#include <string>

#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/log.h"
#include "host/event_manager.h"
#include "lua_bench_util.h"
#include "net/instruction.h"

namespace {

constexpr const char* kDispatcher = R"lua(
LuaEventManager = { count = 0 }
function LuaEventManager.SendEvent(eventType, sender, msg, module, text, code)
  LuaEventManager.count = LuaEventManager.count + msg + code + #text
end
)lua";

struct Fixture {
  std::unique_ptr<bind::LuaState> state;
  int dispatcher_ref = LUA_NOREF;
  Kelmora::Instruction message;
  Fixture() {
    engine::Log::SetConsoleEnabled(false);
    state = std::make_unique<bind::LuaState>();
    engine::Log::SetConsoleEnabled(true);
    lua_State* L = state->L();
    luaL_dostring(L, kDispatcher);
    lua_getglobal(L, "LuaEventManager");
    lua_getfield(L, -1, "SendEvent");
    dispatcher_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    Kelmora::EventManager::instance().SetDispatcherLookup(
        [this]() -> engine::Callback { return state->GetFunction("LuaEventManager.SendEvent"); });
    message.MSG = 1001;
    message.Module = 12;
    message.ErrorCode = 0;
    message.Data = "{\"hp\":10,\"name\":\"";
    while (message.Data.size() < 198) message.Data += "x";
    message.Data += "\"}";
  }
  // What NetManager::Update does for every queued message.
  __attribute__((noinline)) void Send(const Kelmora::Instruction& i) {
    Kelmora::EventManager::Send("CLIENT_NET_RECEIVED", {i.MSG, i.Module, i.Data, i.ErrorCode});
  }
  // What a hand-written host would do: push the same values from the message and pcall.
  __attribute__((noinline)) void Raw(const Kelmora::Instruction& i) {
    lua_State* L = state->L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, dispatcher_ref);
    lua_pushliteral(L, "CLIENT_NET_RECEIVED");
    lua_pushnil(L);
    lua_pushnumber(L, i.MSG);
    lua_pushnumber(L, i.Module);
    lua_pushlstring(L, i.Data.data(), i.Data.size());
    lua_pushnumber(L, i.ErrorCode);
    if (lua_pcall(L, 6, 0, 0) != 0) lua_pop(L, 1);
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

constexpr int kEvents = 10000;

void Event_Baseline(benchmark::State& s) {
  Fixture& f = F();
  for (auto _ : s)
    for (int i = 0; i < kEvents; ++i) f.Raw(f.message);
  s.SetItemsProcessed(s.iterations() * kEvents);
}

void Event_Subject(benchmark::State& s) {
  Fixture& f = F();
  f.Send(f.message);  // the dispatcher is looked up once
  uint64_t before = benchutil::g_allocations.load();
  for (auto _ : s)
    for (int i = 0; i < kEvents; ++i) f.Send(f.message);
  s.counters["allocs_per_op"] = static_cast<double>(benchutil::g_allocations.load() - before) /
                                static_cast<double>(s.iterations() * kEvents);
  s.SetItemsProcessed(s.iterations() * kEvents);
}

BENCHMARK(Event_Baseline);
BENCHMARK(Event_Subject);

}  // namespace

BENCHMARK_MAIN();
