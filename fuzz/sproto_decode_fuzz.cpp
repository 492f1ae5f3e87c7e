// Feeds arbitrary bytes to the sproto codec as scripts reach it: decoding into Lua tables (and
// re-encoding what decoded, which must always work), unpacking, packing (whose unpacking must
// give the input back), and loading the bytes as a compiled schema, then decoding with each of
// its types. The first byte picks the path and the type.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bind/lua.h"
#include "bind/modules/sproto/lua_codec.h"
#include "bind/modules/sproto/schema.h"
#include "bind/modules/sproto/sproto_core.h"
#include "bind/modules/sproto/wire.h"
#include "engine/core/log.h"
#include "lua_fuzz_state.h"

namespace {

lua_State* L = nullptr;

constexpr const char* kScript = R"(
  local core = require "sproto.core"
  local S = dofile(FIXTURE)
  local sp = assert(core.newproto(S.build({
    { name = "Item", fields = { {"id", 0, "integer"}, {"n", 1, "integer"}, {"tag", 2, "string"} } },
    { name = "Pair", fields = { {"k", 0, "string"}, {"v", 1, "double"} } },
    { name = "Node", fields = { {"value", 0, "integer"}, {"next", 1, "Node"}, {"kids", 2, "Node", array = true} } },
    { name = "All", fields = {
      {"i", 0, "integer"}, {"b", 1, "boolean"}, {"s", 2, "string"}, {"bin", 3, "binary"}, {"d", 4, "double"},
      {"money", 5, "integer", decimals = 2}, {"item", 6, "Item"}, {"ints", 7, "integer", array = true},
      {"flags", 8, "boolean", array = true}, {"names", 9, "string", array = true},
      {"ratios", 10, "double", array = true}, {"items", 11, "Item", array = true},
      {"byid", 12, "Item", array = true, key = 0}, {"dict", 13, "Pair", array = true, key = 0, map = true},
      {"node", 14, "Node"} } },
  })))
  local types = { core.querytype(sp, "All"), core.querytype(sp, "Node"), core.querytype(sp, "Item") }
  function fuzz(mode, body)
    local st = types[mode % 3 + 1]
    if mode % 2 == 0 then
      local ok, t = pcall(core.decode, st, body)
      if ok then assert(core.decode(st, core.encode(st, t))) end
    else
      local ok, unpacked = pcall(core.unpack, body)
      if ok then pcall(core.decode, st, unpacked) end
      local back = core.unpack(core.pack(body))
      assert(#back % 8 == 0 and back:sub(1, #body) == body and not back:sub(#body + 1):find("[^%z]"))
    end
  end
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  L = fuzzsupport::OpenFuzzState(luaopen_sproto_core, "FIXTURE",
                                 KELMORA_SOURCE_DIR "/tests/modules/fixtures/sproto_schema.lua", kScript);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] >= 0xf0) {
    // Any bytes as a schema; when they load, every type decodes the same bytes.
    try {
      auto schema = sproto::Schema::Load(body);
      for (const auto& type : schema->types()) {
        lua_newtable(L);
        try {
          sproto::Decode(L, body, *type, lua_gettop(L));
        } catch (const sproto::WireError&) {
        }
        lua_settop(L, 0);
      }
    } catch (const sproto::WireError&) {
    }
    return 0;
  }
  lua_getglobal(L, "fuzz");
  lua_pushinteger(L, data[0]);
  lua_pushlstring(L, body.data(), body.size());
  if (lua_pcall(L, 2, 0, 0) != 0) {
    std::fprintf(stderr, "invariant broken: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
