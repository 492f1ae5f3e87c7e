// A script reads settings through PlayerPrefsManager:GetIntByKey, against the same loop reading a
// Lua table. Both loops pick their key from the same list of 16 keys, so neither read can be
// hoisted out of the loop.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"
#include "engine/store/prefs_store.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"
#include "host/types.h"

namespace {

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
constexpr const char* kSubject = R"(
  local n = ...
  local prefs = Kelmora.GameFacade.Instance.PlayerManager
  local keys = PrefsBenchKeys
  local acc = 0
  for i = 1, n do acc = acc + prefs:GetIntByKey(keys[i % 16 + 1], -1) end
  return acc
)";
constexpr const char* kBaseline = R"(
  local n = ...
  local t = PrefsBenchTable
  local keys = PrefsBenchKeys
  local acc = 0
  for i = 1, n do acc = acc + (t[keys[i % 16 + 1]] or -1) end
  return acc
)";

struct Fixture {
  std::filesystem::path dir;
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  lua_State* L = nullptr;
  int subject = 0, baseline = 0;

  Fixture() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("kelmora-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    engine::Application::set_persistentDataPath(dir.string());
    Kelmora::RegisterAllTypes();
    nlohmann::json scene = {{"scene", "Launch"},
                            {"objects",
                             {{{"name", "Facade"}},
                              {{"name", "EventSystem"}},
                              {{"name", "Canvas"}},
                              {{"name", "GameEntry"}, {"components", {{{"type", "Kelmora.GameEntry"}}}}}}}};
    engine::SceneData::LoadScene(world, scene);
    if (!Kelmora::GameFacade::Instance()) throw std::runtime_error("the registry did not start");
    L = Kelmora::GameFacade::Instance()->GetLuaManager()->lua()->L();
    if (luaL_dostring(L, kSetup) != 0) throw std::runtime_error(lua_tostring(L, -1));
    subject = Compile(kSubject);
    baseline = Compile(kBaseline);
  }
  ~Fixture() {
    engine::PlayerPrefs::Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  int Compile(const char* code) {
    if (luaL_loadstring(L, code) != 0) throw std::runtime_error(lua_tostring(L, -1));
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  double Run(int chunk, int n) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_pushnumber(L, n);
    if (lua_pcall(L, 1, 1, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
    double r = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return r;
  }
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
  Shared();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
