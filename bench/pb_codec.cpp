// pb.decode and pb.encode, called from Lua as scripts call them, on a typical game message (a
// player with 30 fields, one a list of 20 cards), against libprotobuf's generated parse and
// serialize of the same bytes. The Lua side counts everything a script pays: the call, the
// tables it gets back, and collecting them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/log.h"
#include "game.pb.h"

namespace {

// Fixed values, so every run serializes the same message and the byte counts behind the rates can
// be compared between runs.
bench::PlayerInfo MakePlayer() {
  bench::PlayerInfo p;
  p.set_uid(10000012345678ull);
  p.set_name("\xe5\xbc\xa0\xe4\xb8\x89 the Bold");
  p.set_level(87);
  p.set_exp(123456789);
  p.set_vip(9);
  p.set_gold(5400321);
  p.set_diamond(98765);
  p.set_stamina(120);
  p.set_stamina_max(150);
  p.set_last_login(1766540000123);
  p.set_guild("Night Watch");
  p.set_guild_id(3301);
  p.set_avatar(1024);
  p.set_frame(7);
  p.set_title("Dragon Slayer");
  p.set_online(true);
  p.set_arena_rank(42);
  p.set_tower_floor(350);
  p.set_win_rate(0.625f);
  p.set_power(1234567.5);
  for (int f : {1, 4, 9, 16, 25, 36}) p.add_flags(f);
  p.set_signature("Looking for a guild that raids every night.");
  p.set_server_id(12);
  p.set_channel(3);
  p.set_delta(-250);
  p.set_crc(0xDEADBEEF);
  p.set_is_new(true);
  p.set_month_card(30);
  p.set_friend_count(48);
  // The values vary with the index so that the cards differ: the last one, i = 19, gets card_id
  // 20323, level 79 and star 2.
  for (int i = 0; i < 20; ++i) {
    bench::CardState* c = p.add_cards();
    c->set_card_id(20000 + i * 17);
    c->set_level(60 + i);
    c->set_star(1 + i % 6);
    c->set_exp(1000000 + i * 333);
    c->set_hp(15000 + i * 120);
    c->set_attack(3200 + i * 45);
    c->set_defense(2100 + i * 30);
    c->set_locked(i % 3 == 0);
    c->set_skin(i % 2 ? "skin_default" : "skin_summer");
    // Four ids in a row for each card, with no overlap between cards: card 0 has 100 to 103, card
    // 19 has 176 to 179.
    for (int s = 0; s < 4; ++s) c->add_skills(100 + i * 4 + s);
  }
  return p;
}

// Members are initialised in the order written, so `player` must stay above `bytes`, which
// serializes it, and the Lua state must be ready before the constructor body runs.
struct Fixture {
  bind::LuaState state;
  bench::PlayerInfo player = MakePlayer();
  std::string bytes = player.SerializeAsString();
  int decode = LUA_NOREF, encode = LUA_NOREF, data = LUA_NOREF, table = LUA_NOREF;

  Fixture() {
    lua_State* L = state.L();
    // The chunk loads the message descriptors and returns two wrapper functions. They keep
    // pb.decode and pb.encode as upvalues, so a measured call does not look them up in the pb
    // table.
    const std::string code = std::string("local pb = require 'pb' assert(pb.loadfile('") +
                             KELMORA_BENCH_PROTOS_DESCRIPTORS +
                             "')) local decode, encode = pb.decode, pb.encode "
                             "return function(b) return decode('bench.PlayerInfo', b) end, "
                             "function(t) return encode('bench.PlayerInfo', t) end";
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 2, 0) != 0) Die(lua_tostring(L, -1));
    // luaL_ref pops the top of the stack, and the chunk's second result lies on top. The encoder
    // therefore has to be taken first; swapping these lines would swap the two functions.
    encode = luaL_ref(L, LUA_REGISTRYINDEX);
    decode = luaL_ref(L, LUA_REGISTRYINDEX);
    // Pushed with an explicit length, because serialized data may contain zero bytes.
    lua_pushlstring(L, bytes.data(), bytes.size());
    data = luaL_ref(L, LUA_REGISTRYINDEX);
    // The table the encode benchmark sends is what decode made of the bytes; encoding it again
    // must give the same bytes, or the two sides would not be doing the same work.
    Call(decode, data);
    // luaL_ref below consumes this copy; the original result of Call stays on the stack until the
    // lua_pop.
    lua_pushvalue(L, -1);
    table = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    Call(encode, table);
    size_t len = 0;
    const char* out = lua_tolstring(L, -1, &len);
    if (std::string(out, len) != bytes) Die("pb.encode does not reproduce libprotobuf's bytes");
    lua_pop(L, 1);
  }

  // Calls a registry function with one registry value and leaves exactly one result on the stack,
  // which the caller must pop. The two registry reads are part of the measured time. A Lua error
  // ends the program.
  void Call(int fn, int arg) {
    lua_State* L = state.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_rawgeti(L, LUA_REGISTRYINDEX, arg);
    if (lua_pcall(L, 1, 1, 0) != 0) Die(lua_tostring(L, -1));
  }

  [[noreturn]] static void Die(const char* why) {
    std::fprintf(stderr, "pb_codec: %s\n", why);
    std::exit(1);
  }
};

// Builds the fixture on first use, with log output captured meanwhile. It is never deleted, so the
// Lua state stays open until the process ends. Each benchmark calls this before its loop, which
// keeps the set-up out of the timing.
Fixture& Get() {
  static Fixture* f = [] {
    engine::ScopedLogCapture quiet;
    return new Fixture();
  }();
  return *f;
}

void PbDecode_Subject(benchmark::State& st) {
  Fixture& f = Get();
  lua_State* L = f.state.L();
  for (auto _ : st) {
    f.Call(f.decode, f.data);
    benchmark::DoNotOptimize(lua_topointer(L, -1));
    // Keeps the stack from growing with the iterations and turns the decoded table into garbage,
    // so collecting it falls within the measured loop.
    lua_pop(L, 1);
  }
  // All four benchmarks count the size of the serialized message, so their byte rates compare
  // directly.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f.bytes.size()));
}

void PbDecode_Baseline(benchmark::State& st) {
  Fixture& f = Get();
  for (auto _ : st) {
    // A new message for each pass, so its allocations and destruction are timed, as the tables are
    // on the Lua side.
    bench::PlayerInfo p;
    if (!p.ParseFromString(f.bytes)) st.SkipWithError("parse failed");
    benchmark::DoNotOptimize(p.cards_size());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f.bytes.size()));
}

void PbEncode_Subject(benchmark::State& st) {
  Fixture& f = Get();
  lua_State* L = f.state.L();
  for (auto _ : st) {
    f.Call(f.encode, f.table);
    benchmark::DoNotOptimize(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f.bytes.size()));
}

void PbEncode_Baseline(benchmark::State& st) {
  Fixture& f = Get();
  for (auto _ : st) {
    std::string out = f.player.SerializeAsString();
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f.bytes.size()));
}

BENCHMARK(PbDecode_Subject);
BENCHMARK(PbDecode_Baseline);
BENCHMARK(PbEncode_Subject);
BENCHMARK(PbEncode_Baseline);

}  // namespace

BENCHMARK_MAIN();
