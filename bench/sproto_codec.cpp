// sproto encode+pack and unpack+decode of a typical game message (30 fields, 20 cards) against
// the same message through `pb` (lua-protobuf's API) on the equivalent protoc-compiled schema.
// Where this build has no `pb` module, the baseline is a hand-written Lua deep copy of the same
// table, and the benchmark's label says so. Each iteration is one message, called from Lua the
// way scripts call the codecs.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/log.h"

namespace {

// The script leaves four global functions for Run to call, plus BASELINE, which names the codec
// compared against. Field tags are the list position minus one, and a field missing from kinds is
// an integer. The decode inputs, wire and bytes, are encoded once here, so the decode functions do
// not pay for encoding. Card 3, for example, has id 900000003, star 3, hp 5111 and atk 833.
// Loading pb goes through pcall, so a missing module selects the table copy, while a schema that
// cannot be opened or loaded raises an error.
constexpr const char* kSetup = R"lua(
  local S = dofile(SOURCE .. "/tests/modules/fixtures/sproto_schema.lua")
  local core = require "sproto.core"
  local card = { {"id", 0, "integer"}, {"card_id", 1, "integer"}, {"level", 2, "integer"}, {"star", 3, "integer"},
                 {"hp", 4, "integer"}, {"atk", 5, "integer"}, {"name", 6, "string"} }
  local player = {}
  local names = { "uid", "name", "level", "vip", "exp", "gold", "diamond", "stamina", "guild_id", "guild_name",
                  "avatar", "frame", "title", "sign", "power", "rank", "arena_score", "last_login", "create_time",
                  "online", "banned", "server_id", "channel", "device", "lang", "x", "y", "tags", "flags", "cards" }
  local kinds = { uid = "integer", name = "string", guild_name = "string", sign = "string", online = "boolean",
                  banned = "boolean", channel = "string", device = "string", lang = "string", x = "double", y = "double" }
  for i, n in ipairs(names) do
    local f = { n, i - 1, kinds[n] or "integer" }
    if n == "tags" then f[3], f.array = "string", true end
    if n == "flags" then f.array = true end
    if n == "cards" then f[3], f.array = "Card", true end
    player[i] = f
  end
  local sp = core.newproto(S.build({ { name = "Card", fields = card }, { name = "PlayerInfo", fields = player } }))
  local st = core.querytype(sp, "PlayerInfo")

  MESSAGE = { uid = 81000000123, name = "Ayla the Bold", level = 87, vip = 12, exp = 123456789, gold = 98765432,
    diamond = 4321, stamina = 120, guild_id = 7700001, guild_name = "Knights of Dawn", avatar = 1005, frame = 3,
    title = 17, sign = "Never give up", power = 1234567, rank = 342, arena_score = 2890, last_login = 1766500000,
    create_time = 1700000000, online = true, banned = false, server_id = 12, channel = "store", device = "phone",
    lang = "zh-CN", x = 120.5, y = -33.25, tags = { "pvp", "raid", "guild" }, flags = { 1, 0, 4, 16 }, cards = {} }
  for i = 1, 20 do
    MESSAGE.cards[i] = { id = 900000000 + i, card_id = 1000 + i, level = 30 + i, star = i % 6, hp = 5000 + i * 37,
                         atk = 800 + i * 11, name = "card" .. i }
  end

  local pack, unpack, encode, decode = core.pack, core.unpack, core.encode, core.decode
  local wire = pack(encode(st, MESSAGE))
  function SprotoEncode() return pack(encode(st, MESSAGE)) end
  function SprotoDecode() return (decode(st, unpack(wire))) end

  local has_pb, pb = pcall(require, "pb")
  if has_pb then
    local f = assert(io.open(PB_SCHEMA, "rb"))
    assert(pb.load(f:read("*a")))
    f:close()
    local bytes = pb.encode("kelmora.bench.PlayerInfo", MESSAGE)
    function BaselineEncode() return pb.encode("kelmora.bench.PlayerInfo", MESSAGE) end
    function BaselineDecode() return pb.decode("kelmora.bench.PlayerInfo", bytes) end
    BASELINE = "pb"
  else
    local function copy(t)
      local out = {}
      for k, v in pairs(t) do out[k] = type(v) == "table" and copy(v) or v end
      return out
    end
    function BaselineEncode() return copy(MESSAGE) end
    function BaselineDecode() return copy(MESSAGE) end
    BASELINE = "Lua table copy (no pb in this build)"
  end
)lua";

struct Fixture {
  std::unique_ptr<bind::LuaState> state;
  std::string baseline;
  Fixture() {
    // Stays in scope until the constructor ends, so it spans both the creation of the state and
    // the setup script.
    engine::ScopedLogCapture quiet;
    state = std::make_unique<bind::LuaState>();
    lua_State* L = state->L();
    // Both paths must be globals before the script runs: its first statement reads SOURCE, and the
    // pb branch opens PB_SCHEMA.
    lua_pushstring(L, KELMORA_SOURCE_DIR);
    lua_setglobal(L, "SOURCE");
    lua_pushstring(L, KELMORA_BENCH_PB_SCHEMA);
    lua_setglobal(L, "PB_SCHEMA");
    // A syntax error, a runtime error or a failed assert in the script ends up here with its
    // message on top of the stack. The exception stops the run before anything is measured.
    if (luaL_dostring(L, kSetup) != 0) throw std::runtime_error(lua_tostring(L, -1));
    lua_getglobal(L, "BASELINE");
    // Copied into a std::string before the pop, since Lua guarantees the returned pointer only
    // while the value is still referenced.
    baseline = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
};

Fixture& Get() {
  // Built on first use and shared by the four benchmarks, so the schema and the message are set up
  // once.
  static Fixture f;
  return f;
}

// Times one call of a global Lua function per iteration, with no arguments and one result.
void Run(benchmark::State& s, const char* function) {
  Fixture& f = Get();
  lua_State* L = f.state->L();
  lua_getglobal(L, function);
  // The function stays in this stack slot for the whole loop, which keeps the global lookup out of
  // the timing.
  int fn = lua_gettop(L);
  for (auto _ : s) {
    // lua_pcall consumes the function it calls, so each iteration pushes a fresh copy.
    lua_pushvalue(L, fn);
    if (lua_pcall(L, 0, 1, 0) != 0) {
      // The message is still on the stack when it is read here. The loop must be left after
      // SkipWithError, and the lua_settop below removes the message.
      s.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(lua_topointer(L, -1));
    // Drops the result so that the stack does not grow and the collector can reclaim the message
    // just built.
    lua_pop(L, 1);
  }
  // Clears the kept function and any error message, then collects fully, so garbage from this
  // benchmark is not charged to the next one sharing the state.
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  // Set on the subjects as well as the baselines, so each result line tells whether pb or the
  // table copy was the comparison.
  s.SetLabel(std::string("baseline: ") + f.baseline);
}

// These strings must match the globals defined in kSetup; an unknown name would push nil, and the
// failed call would be reported through SkipWithError.
void SprotoEncode_Subject(benchmark::State& s) { Run(s, "SprotoEncode"); }
void SprotoEncode_Baseline(benchmark::State& s) { Run(s, "BaselineEncode"); }
void SprotoDecode_Subject(benchmark::State& s) { Run(s, "SprotoDecode"); }
void SprotoDecode_Baseline(benchmark::State& s) { Run(s, "BaselineDecode"); }

BENCHMARK(SprotoEncode_Subject);
BENCHMARK(SprotoEncode_Baseline);
BENCHMARK(SprotoDecode_Subject);
BENCHMARK(SprotoDecode_Baseline);

}  // namespace

BENCHMARK_MAIN();
