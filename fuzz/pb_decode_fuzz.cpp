// Feeds arbitrary bytes to the pb script module: as messages of the test schemas (under every
// combination of the decoding options, then encoded again and decoded once more, which must
// succeed), as a schema of its own (then every type it defines is used), and as wire values
// read by a format (with positions and lengths up to the edges of the 64-bit range). Bad input may raise Lua
// errors; it must never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bind/lua.h"
#include "bind/modules/pb/pb.h"

namespace {

// Each input runs in a Lua state of its own, closed afterwards, so that nothing an input
// leaves behind (tables, schemas, buffers) outlives it or hides a leak.
std::string g_schema;

// run(mode, data): mode picks what the data is; returns nothing, errors are the input's fault
// except a failed round trip of a message the decoder accepted, which is reported by "BUG".
constexpr const char* kDriver = R"lua(
local pb, slice = require "pb", require "pb.slice"
assert(pb.load(...))
local types = { "kt3.All", "kt.Scalars", "kt.Lists", "kt.Tree", "kt.Outer", "kt3.AllSubset", "kt.Defaults" }
local enums = { "enum_as_name", "enum_as_value" }
local ints = { "int64_as_number", "int64_as_string", "int64_as_hexstring" }
local defaults = { "auto_default_values", "no_default_values", "use_default_values", "use_default_metatable" }
local formats = "vdqscbfFijuxyIJUXY@*+"
-- Arguments of the formats that take one ('*', '+', 'c'): the edges of the 64-bit range too.
local extremes = { 1, 0, -1, 3, 2^53, -2^53, 2^63, -2^63, "#9223372036854775807", "#-9223372036854775808",
                   "#18446744073709551615", 1e300, -1e300, 0.5 }
local floor = math.floor
local function options(b)
  pb.option(enums[b % 2 + 1]); pb.option(ints[floor(b / 2) % 3 + 1]); pb.option(defaults[floor(b / 6) % 4 + 1])
  pb.option((floor(b / 24) % 2 == 1) and "decode_default_array" or "no_decode_default_array")
  pb.option((floor(b / 48) % 2 == 1) and "decode_default_message" or "no_decode_default_message")
end
return function(mode, flags, data)
  if mode < 200 then
    options(flags)
    local name = types[mode % #types + 1]
    local ok, t = pcall(pb.decode, name, data)
    if not ok then return end
    local ok2, bytes = pcall(pb.encode, name, t)
    if not ok2 then error("BUG: encode of a decoded " .. name .. " failed: " .. tostring(bytes)) end
    local ok3, err = pcall(pb.decode, name, bytes)
    if not ok3 then error("BUG: decode of a re-encoded " .. name .. " failed: " .. tostring(err)) end
  elseif mode < 230 then
    local old = pb.state(nil)
    local ok = pb.load(data)
    if ok then
      for tname, _, kind in pb.types() do
        if kind ~= "enum" then
          pcall(pb.decode, tname, data)
          pcall(pb.encode, tname, { })
          pcall(pb.defaults, tname)
          for _ in pb.fields(tname) do end
        else
          pcall(pb.enum, tname, 0)
        end
      end
    end
    pb.state(old)
  else
    local n = flags % 8 + 1
    local fmt = {}
    for i = 1, n do
      local b = data:byte(i) or 0
      local c = b % #formats + 1
      fmt[i] = formats:sub(c, c)
    end
    local args = {}
    for i = 1, n do
      local b = data:byte(n + i) or 0
      args[i] = extremes[b % #extremes + 1]
    end
    local s = slice.new(data, n + 1)
    pcall(s.unpack, s, table.concat(fmt), unpack(args, 1, n))
    pcall(s.enter, s)
    pcall(s.unpack, s, "vsv")
  end
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::ifstream in(KELMORA_FUZZ_PROTOS_DESCRIPTORS, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  g_schema = bytes.str();
  if (g_schema.empty()) {
    std::fprintf(stderr, "pb_decode_fuzz: cannot read %s\n", KELMORA_FUZZ_PROTOS_DESCRIPTORS);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushcfunction(L, luaopen_pb);
  lua_call(L, 0, 0);
  if (luaL_loadstring(L, kDriver) != 0) std::abort();
  lua_pushlstring(L, g_schema.data(), g_schema.size());
  if (lua_pcall(L, 1, 1, 0) != 0) {
    std::fprintf(stderr, "pb_decode_fuzz: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_pushinteger(L, data[0]);
  lua_pushinteger(L, data[1]);
  lua_pushlstring(L, reinterpret_cast<const char*>(data + 2), size - 2);
  if (lua_pcall(L, 3, 0, 0) != 0) {
    const std::string err = lua_tostring(L, -1);
    if (err.find("BUG:") != std::string::npos) {
      std::fprintf(stderr, "%s\n", err.c_str());
      std::abort();
    }
  }
  lua_close(L);
  return 0;
}
