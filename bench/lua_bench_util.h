#pragma once
// Shared by the Lua benchmarks: a chunk compiled once and run with a loop count, plus a counter
// of heap allocations made by the process (operator new), for "allocates nothing" checks.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "bind/lua.h"
#include "bind/state.h"

namespace benchutil {

// Heap allocations through operator new since the start of the process (defined in the
// benchmark that includes this header with KELMORA_COUNT_ALLOCATIONS).
extern std::atomic<uint64_t> g_allocations;

// A Lua chunk that receives (n, extra...) and loops n times itself.
class LuaLoop {
 public:
  LuaLoop(bind::LuaState& state, const std::string& code) : L_(state.L()) {
    if (luaL_loadstring(L_, code.c_str()) != 0) {
      std::string e = lua_tostring(L_, -1);
      throw std::runtime_error("benchmark chunk does not compile: " + e);
    }
    ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
  // `push` pushes the extra arguments and returns how many it pushed.
  double Run(int n, const std::function<int(lua_State*)>& push = nullptr) {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
    lua_pushnumber(L_, n);
    int extra = push ? push(L_) : 0;
    if (lua_pcall(L_, 1 + extra, 1, 0) != 0) {
      std::string e = lua_tostring(L_, -1);
      lua_pop(L_, 1);
      throw std::runtime_error("benchmark chunk failed: " + e);
    }
    double r = lua_tonumber(L_, -1);
    lua_pop(L_, 1);
    return r;
  }

 private:
  lua_State* L_;
  int ref_ = LUA_NOREF;
};

// Runs `loop` with `calls` iterations per benchmark iteration; reports the time per call and
// the host's heap allocations per call (allocs_per_op; Lua's own allocator is not counted).
inline void RunLoop(benchmark::State& s, LuaLoop& loop, int calls,
                    const std::function<int(lua_State*)>& push = nullptr) {
  loop.Run(1, push);
  uint64_t before = g_allocations.load();
  for (auto _ : s) benchmark::DoNotOptimize(loop.Run(calls, push));
  s.counters["allocs_per_op"] = static_cast<double>(g_allocations.load() - before) /
                                static_cast<double>(s.iterations() * static_cast<uint64_t>(calls));
  s.SetItemsProcessed(s.iterations() * calls);
}

}  // namespace benchutil

#ifdef KELMORA_COUNT_ALLOCATIONS
#include <cstdlib>
#include <new>
// The replaced operators pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<uint64_t> benchutil::g_allocations{0};
void* operator new(std::size_t n) {
  benchutil::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
