// Feeds arbitrary bytes to "protobuf.c" as pbc's wrapper reaches it, with the test schemas that
// protoc compiled at build time: decoding into tables (sub-messages through the callback, so
// every level is decoded), read messages and their typed reads, pattern unpacking, and the
// bytes registered as a schema, and callbacks that re-enter the module (deleting the env
// they decode with is refused). Whatever decodes must encode again. The first byte picks the
// path and the message type.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bind/lua.h"
#include "bind/modules/pbc/protobuf_c.h"
#include "engine/core/log.h"
#include "lua_fuzz_state.h"

namespace {

// One state serves the whole run: LLVMFuzzerInitialize sets it, each input calls into it, and the
// exit handler registered by OpenFuzzState closes it, so nothing here may. Whatever a path leaves
// behind reaches later inputs. That is why paths which register input bytes do so in an env of
// their own, and the shared env P gets only the test schema.
lua_State* L = nullptr;

// Runs once at setup and leaves the globals fuzz and reenter. Mode 13 gives 13 % 3 = 1, the Node
// type, and floor(13 / 3) % 5 = 4, the reenter path. In fill, a type code of 128 or more marks a
// list and the remainder picks the writer: 134 is a list of sub-messages, since 134 % 128 = 6. In
// reenter, step is shared by all nesting levels, so successive callbacks take their action from
// successive body bytes, and from 0 (try the delete) once those run out. Expected refusals stay
// inside pcall; an error that escapes fuzz counts as a broken invariant.
constexpr const char* kScript = R"(
  local c = require "protobuf.c"
  local P = c._env_new()
  local f = assert(io.open(SCHEMA, "rb"))
  c._env_register(P, f:read("*a"))
  f:close()
  local types = { "kelmora.test.Hero", "kelmora.test.Node", "kelmora.test.HeroV1" }
  local writers = {
    [1] = c._wmessage_integer, [2] = c._wmessage_real, [3] = function(w, k, v) c._wmessage_integer(w, k, v and 1 or 0) end,
    [4] = c._wmessage_string, [5] = c._wmessage_string, [7] = c._wmessage_int64, [8] = c._wmessage_int32,
    [9] = c._wmessage_string, [10] = c._wmessage_int52, [11] = c._wmessage_uint52,
  }
  local function fill(w, tn, t)
    for k, v in pairs(t) do
      local code, sub = c._env_type(P, tn, k)
      local function one(x)
        if code % 128 == 6 then fill(c._wmessage_message(w, k), sub, x) else writers[code % 128](w, k, x) end
      end
      if code >= 128 then for _, x in ipairs(v) do one(x) end else one(v) end
    end
  end
  local function expand(tn, bytes)
    local t = {}
    if not c._decode(P, expand, t, tn, bytes) then error(c._last_error(P), 0) end
    return t
  end
  -- Sub-message callbacks that call back into the module on the env being decoded: deleting
  -- it must be refused, registering more, nested decodes and read messages must work.
  local schema_bytes = (function() local f = assert(io.open(SCHEMA, "rb")) local s = f:read("*a") f:close() return s end)()
  function reenter(tn, body)
    local e = c._env_new()
    c._env_register(e, schema_bytes)
    local step = 0
    local function sub(stn, bytes)
      step = step + 1
      local act = (body:byte(step) or 0) % 5
      if act == 0 then
        if pcall(c._env_delete, e) then error("BUG: the env was deleted inside its decode", 0) end
      elseif act == 1 then
        pcall(c._env_register, e, bytes)
      elseif act == 2 then
        local m = c._rmessage_new(e, stn, bytes)
        if m then c._rmessage_delete(m) end
      elseif act == 3 then
        pcall(c._env_delete, c._env_new())
      end
      local t = {}
      if not c._decode(e, sub, t, stn, bytes) then error(c._last_error(e), 0) end
      return t
    end
    local ok, err = pcall(c._decode, e, sub, {}, tn, body)
    if not ok and tostring(err):find("BUG:") then error(err, 0) end
    c._env_delete(e)
  end
  local readers = { "_rmessage_integer", "_rmessage_real", "_rmessage_string", "_rmessage_int64", "_rmessage_int32",
                    "_rmessage_int52", "_rmessage_uint52" }
  function fuzz(mode, body)
    local tn = types[mode % 3 + 1]
    local path = math.floor(mode / 3) % 5
    if path == 0 then
      local ok, t = pcall(expand, tn, body)
      if ok then
        local w = c._wmessage_new(P, tn)
        fill(w, tn, t)
        assert(c._decode(P, expand, {}, tn, c._wmessage_buffer_string(w)), c._last_error(P))
        c._wmessage_delete(w)
      end
    elseif path == 1 then
      local m = c._rmessage_new(P, tn, body)
      if m then
        local key, code = c._rmessage_nextkey(m)
        while key do
          for _, r in ipairs(readers) do pcall(c[r], m, key, 0) end
          pcall(c._rmessage_message, m, key, 0)
          c._rmessage_size(m, key)
          key, code = c._rmessage_nextkey(m, key)
        end
        c._rmessage_delete(m)
      end
    elseif path == 2 then
      local pat = c._pattern_new(P, "kelmora.test.Hero", "@id %d name %s scores %a skills %a f64 %D pos %s")
      pcall(c._pattern_unpack, pat, "isIMxm", 48, body)
      c._pattern_delete(pat)
    elseif path == 3 then
      local e = c._env_new()
      pcall(c._env_register, e, body)
      c._env_delete(e)
    else
      reenter(tn, body)
    end
  end
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // SCHEMA must be a global before the script runs, because its top level already opens that file
  // to fill P.
  L = fuzzsupport::OpenFuzzState(luaopen_protobuf_c, "SCHEMA", KELMORA_FUZZ_SCHEMA, kScript);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The mode byte is required; an input of one byte is still valid and gives an empty body.
  if (size < 1) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The function goes below its two arguments, as lua_pcall expects. The call pops all three and
  // asks for no results, so the stack does not grow from input to input.
  lua_getglobal(L, "fuzz");
  lua_pushinteger(L, data[0]);
  // Pushed with its length, so NUL bytes inside the body reach the decoder.
  lua_pushlstring(L, body.data(), body.size());
  if (lua_pcall(L, 2, 0, 0) != 0) {
    std::fprintf(stderr, "invariant broken: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  // The state outlives the input, so each run also moves the collector on by a step over the
  // tables and strings left by earlier ones.
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
