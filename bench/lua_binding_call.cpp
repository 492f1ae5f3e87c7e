// A script calls a bound host method taking two numbers and returning a number, 10^6 times,
// against the same loop calling a hand-written lua_CFunction. Reports bound/hand-written.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bind/convert.h"
#include "bind/lua.h"
#include "bind/state.h"
#include "engine/log.h"
#include "engine/reflection.h"

namespace {

class BenchMath : public engine::Object {
  ENGINE_OBJECT(BenchMath, engine::Object)

 public:
  static double Mix(double a, double b) { return a * 0.5 + b; }
  double Scale(double a, double b) { return (a + b) * factor; }
  double factor = 2;
  static void Reflect(engine::ClassBuilder<BenchMath>& c) {
    c.StaticMethod("Mix", &BenchMath::Mix);
    c.Method("Scale", &BenchMath::Scale);
  }
};
ENGINE_DEFINE_TYPE(BenchMath, "Kelmora.BenchMath")

int HandMix(lua_State* L) {
  lua_pushnumber(L, BenchMath::Mix(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

// The same access path for both: a field of a class table.
constexpr const char* kStaticBound =
    "local n = ... local M = Kelmora.BenchMath local acc = 0 "
    "for i = 1, n do acc = M.Mix(i, acc) * 0.5 end return acc";
constexpr const char* kStaticHand =
    "local n = ... local M = HandMath local acc = 0 "
    "for i = 1, n do acc = M.Mix(i, acc) * 0.5 end return acc";
constexpr const char* kMethodBound =
    "local n, obj = ... local acc = 0 "
    "for i = 1, n do acc = obj:Scale(i, acc) * 0.25 end return acc";
constexpr const char* kMethodHand =
    "local n, obj = ... local acc = 0 "
    "for i = 1, n do acc = obj:Scale(i, acc) * 0.25 end return acc";

int HandScale(lua_State* L) {
  auto* obj = *static_cast<BenchMath**>(luaL_checkudata(L, 1, "HandBenchMath"));
  lua_pushnumber(L, obj->Scale(luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
  return 1;
}

struct Fixture {
  bind::LuaState state;
  std::shared_ptr<BenchMath> obj = std::make_shared<BenchMath>();
  int bound_static, hand_static, bound_method, hand_method;
  Fixture() {
    lua_State* L = state.L();
    lua_newtable(L);
    lua_pushcfunction(L, HandMix);
    lua_setfield(L, -2, "Mix");
    lua_setglobal(L, "HandMath");
    luaL_newmetatable(L, "HandBenchMath");
    lua_newtable(L);
    lua_pushcfunction(L, HandScale);
    lua_setfield(L, -2, "Scale");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    bound_static = Compile(kStaticBound);
    hand_static = Compile(kStaticHand);
    bound_method = Compile(kMethodBound);
    hand_method = Compile(kMethodHand);
  }
  int Compile(const char* code) {
    luaL_loadstring(state.L(), code);
    return luaL_ref(state.L(), LUA_REGISTRYINDEX);
  }
  void PushBoundObject() {
    bind::PushValue(state.L(),
                    engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(obj.get()), obj}));
  }
  void PushHandObject() {
    lua_State* L = state.L();
    *static_cast<BenchMath**>(lua_newuserdata(L, sizeof(BenchMath*))) = obj.get();
    luaL_getmetatable(L, "HandBenchMath");
    lua_setmetatable(L, -2);
  }
  double Run(int chunk, int n, bool with_object, bool hand) {
    lua_State* L = state.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_pushnumber(L, n);
    if (with_object) hand ? PushHandObject() : PushBoundObject();
    lua_call(L, with_object ? 2 : 1, 1);
    double r = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return r;
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

constexpr int kCalls = 1000000;

void BM_StaticHandWritten(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(Shared().Run(Shared().hand_static, kCalls, false, true));
}
void BM_StaticBound(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(Shared().Run(Shared().bound_static, kCalls, false, false));
}
void BM_MethodHandWritten(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(Shared().Run(Shared().hand_method, kCalls, true, true));
}
void BM_MethodBound(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(Shared().Run(Shared().bound_method, kCalls, true, false));
}
BENCHMARK(BM_StaticHandWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodHandWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodBound)->Unit(benchmark::kMillisecond);

// Best-of-N wall time of one run, for the ratio line.
double Best(int chunk, bool with_object, bool hand) {
  double best = 1e9;
  int reps = std::getenv("KELMORA_BENCH_REPS") ? std::atoi(std::getenv("KELMORA_BENCH_REPS")) : 15;
  for (int i = 0; i < reps; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    Shared().Run(chunk, kCalls, with_object, hand);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  BenchMath::StaticType();
  engine::Log::SetConsoleEnabled(false);
  Shared();
  engine::Log::SetConsoleEnabled(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto& f = Shared();
  if (std::getenv("KELMORA_BENCH_JITOFF")) luaL_dostring(f.state.L(), "jit.off()");
  double bs = Best(f.bound_static, false, false), hs = Best(f.hand_static, false, true);
  double bm = Best(f.bound_method, true, false), hm = Best(f.hand_method, true, true);
  double s_ratio = bs / hs, m_ratio = bm / hm;
  std::printf(
      "per call: static %.1f ns bound, %.1f ns hand-written; method %.1f ns bound, %.1f ns hand-written\n",
      bs * 1e9 / kCalls, hs * 1e9 / kCalls, bm * 1e9 / kCalls, hm * 1e9 / kCalls);
  std::printf("ratio bound/hand-written, static function: %.2fx (goal <= 1.3x)\n", s_ratio);
  std::printf("ratio bound/hand-written, instance method: %.2fx\n", m_ratio);
  benchmark::Shutdown();
  return 0;
}
