/*
 * Keeps one Context per Lua state in the registry, manages the schema state userdata hanging off
 * it, and converts integers and byte arguments between Lua and C++. The current schema state is
 * reached through state_ref, a registry slot reserved on first use and overwritten afterwards. A
 * state's environment table mixes numeric cache keys with the named tables scripts fill, and a
 * cache reset removes just the numeric ones. ReadInt64 parses and range-checks integers, while
 * CheckInt64 turns its result code into Lua errors.
 */
#include "bind/modules/pb/context.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>

#include "bind/modules/pb/objects.h"

namespace bind::pb {

namespace {

constexpr const char* kContextKey = "kelmora.pb.context";

// The memory came from lua_newuserdata and Lua frees it, so only the destructor runs here.
int ContextGc(lua_State* L) {
  static_cast<Context*>(lua_touserdata(L, 1))->~Context();
  return 0;
}

// Gives up this userdata's share of the schema; another shared_ptr to it keeps the schema alive.
int StateGc(lua_State* L) {
  auto* box = static_cast<StateBox*>(luaL_checkudata(L, 1, kStateMeta));
  box->~StateBox();
  return 0;
}

int StateToString(lua_State* L) {
  lua_pushfstring(L, "pb.State: %p", lua_touserdata(L, 1));
  return 1;
}

// Makes this state the current one of the module (as pb.state(s) does); returns it.
int StateSetDefault(lua_State* L) {
  luaL_checkudata(L, 1, kStateMeta);
  Context& ctx = GetContext(L);
  lua_pushvalue(L, 1);
  // The first call reserves a registry slot. Later calls overwrite that slot, so state_ref stays
  // the same number and the previous state loses this reference.
  if (ctx.state_ref == LUA_NOREF) {
    ctx.state_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  } else {
    lua_rawseti(L, LUA_REGISTRYINDEX, ctx.state_ref);
  }
  lua_settop(L, 1);
  return 1;
}

// Accepts the whole text or fails, and writes `out` only on success. For "#-0x10" it skips '#',
// notes the minus, reads hex 16 and stores 2^64 - 16, the two's complement form of -16.
bool ParseInteger(std::string_view s, uint64_t& out) {
  size_t i = 0;
  if (i < s.size() && s[i] == '#') ++i;
  bool negative = false;
  // Signs may repeat ("---1" is -1), as the library reads them.
  while (i < s.size() && (s[i] == '-' || s[i] == '+')) negative ^= s[i++] == '-';
  int base = 10;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Text without digits, such as "", "#", "-" or "0x", ends here.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d;
    const char c = s[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // Tests for overflow before multiplying. In decimal, with v = 1844674407370955161, a next
    // digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  out = negative ? ~v + 1 : v;
  return true;
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The range tests come before
// the casts because converting an out-of-range double to an integer is undefined behaviour.
IntRead FromDouble(double d, uint64_t& out) {
  if (std::isnan(d)) return IntRead::kRange;
  d = std::trunc(d);
  // The upper bound is exclusive because 2^63 itself does not fit int64_t; values from there up to
  // 2^64 take the unsigned branch below.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    out = static_cast<uint64_t>(static_cast<int64_t>(d));
    return IntRead::kOk;
  }
  if (d >= 0 && d < 18446744073709551616.0) {
    out = static_cast<uint64_t>(d);
    return IntRead::kOk;
  }
  // The largest 64-bit values come back from a double as exactly 2^64.
  if (d == 18446744073709551616.0) {
    out = UINT64_MAX;
    return IntRead::kOk;
  }
  return IntRead::kRange;
}

}  // namespace

Context& GetContext(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kContextKey);
  auto* ctx = static_cast<Context*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (ctx) return *ctx;
  // The object is constructed before the metatable with __gc is attached, so the collector cannot
  // destroy an unconstructed Context. The registry entry then keeps it alive.
  ctx = new (lua_newuserdata(L, sizeof(Context))) Context();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, ContextGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kContextKey);
  return *ctx;
}

// Taking the buffer out of the pool means a nested Scratch gets a different one.
Scratch::Scratch(Context& ctx) : ctx_(ctx) {
  if (!ctx_.spare.empty()) {
    bytes = std::move(ctx_.spare.back());
    ctx_.spare.pop_back();
  }
  bytes.clear();
}

Scratch::~Scratch() {
  // Keep a few moderate buffers; a huge one is given back to the allocator.
  if (ctx_.spare.size() < 4 && bytes.capacity() <= (1u << 20)) ctx_.spare.push_back(std::move(bytes));
}

StateBox& PushNewState(lua_State* L) {
  auto* box = new (lua_newuserdata(L, sizeof(StateBox))) StateBox();
  box->schema = std::make_shared<Schema>();
  // luaL_newmetatable pushes the metatable either way but returns nonzero only when it creates it,
  // so the methods are filled in once per Lua state.
  if (luaL_newmetatable(L, kStateMeta)) {
    lua_pushcfunction(L, StateGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, StateToString);
    lua_setfield(L, -2, "__tostring");
    lua_newtable(L);
    lua_pushcfunction(L, StateSetDefault);
    lua_setfield(L, -2, "setdefault");
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
  lua_newtable(L);
  for (const char* name : {"hook", "enchook", "defaults"}) {
    lua_newtable(L);
    lua_setfield(L, -2, name);
  }
  lua_setfenv(L, -2);
  return *box;
}

StateBox& PushCurrentState(lua_State* L) {
  Context& ctx = GetContext(L);
  if (ctx.state_ref != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ctx.state_ref);
    if (auto* box = static_cast<StateBox*>(lua_touserdata(L, -1))) return *box;
    lua_pop(L, 1);
  }
  StateBox& box = PushNewState(L);
  // The registry call below pops this copy, leaving the original on the stack as the result.
  lua_pushvalue(L, -1);
  if (ctx.state_ref == LUA_NOREF) {
    ctx.state_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  } else {
    lua_rawseti(L, LUA_REGISTRYINDEX, ctx.state_ref);
  }
  return box;
}

void ResetStateCaches(lua_State* L, int idx) {
  // Made absolute because the pushes below would shift what a negative index refers to.
  idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  lua_getfenv(L, idx);
  const int env = lua_gettop(L);
  // Collect the numeric keys first: a table may not gain or lose keys during lua_next.
  lua_newtable(L);
  int n = 0;
  lua_pushnil(L);
  while (lua_next(L, env)) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) {
      // lua_rawseti pops the key it stores, and lua_next still needs the original on top, hence
      // the copy.
      lua_pushvalue(L, -1);
      lua_rawseti(L, env + 1, ++n);
    }
  }
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, env + 1, i);
    lua_pushnil(L);
    lua_rawset(L, env);
  }
  lua_settop(L, env - 1);
}

void ResetCurrentCaches(lua_State* L) {
  Context& ctx = GetContext(L);
  if (ctx.state_ref == LUA_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ctx.state_ref);
  if (lua_isuserdata(L, -1)) ResetStateCaches(L, -1);
  lua_pop(L, 1);
}

// Switches on the actual type so that numeric strings are parsed as integers first.
// "9007199254740993" (2^53 + 1) keeps its last digit, which a trip through a double would lose.
IntRead ReadInt64(lua_State* L, int idx, uint64_t& out) {
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER:
      return FromDouble(lua_tonumber(L, idx), out);
    case LUA_TSTRING: {
      size_t len;
      const char* s = lua_tolstring(L, idx, &len);
      if (ParseInteger(std::string_view(s, len), out)) return IntRead::kOk;
      // A plain numeric text such as "1e3" or "2.5".
      if (s[0] != '#' && lua_isnumber(L, idx)) return FromDouble(lua_tonumber(L, idx), out);
      return IntRead::kBadFormat;
    }
    default:
      return IntRead::kNotNumber;
  }
}

uint64_t CheckInt64(lua_State* L, int idx, const char* where) {
  uint64_t v = 0;
  switch (ReadInt64(L, idx, v)) {
    case IntRead::kOk:
      return v;
    case IntRead::kBadFormat:
      luaL_error(L, "integer format error: '%s'", lua_tostring(L, idx));
      break;
    case IntRead::kRange:
      luaL_error(L, "integer out of range: %f", lua_tonumber(L, idx));
      break;
    case IntRead::kNotNumber:
      luaL_error(L, "number/string expected%s, got %s", where, luaL_typename(L, idx));
      break;
  }
  return 0;
}

// In kString mode 4294967295 stays a number, 4294967296 becomes "#4294967296" and a signed
// -5000000000 becomes "#-5000000000".
void PushInt64(lua_State* L, uint64_t v, bool is_unsigned, Int64Mode mode) {
  const int64_t s = static_cast<int64_t>(v);
  // Text only outside the 32-bit range (and for an unsigned value with the top bit set).
  const bool as_text = mode != Int64Mode::kNumber &&
                       ((is_unsigned && s < 0) || s < int64_t(INT32_MIN) || s > int64_t(UINT32_MAX));
  if (!as_text) {
    lua_pushnumber(L, static_cast<lua_Number>(s));
    return;
  }
  char buf[32];
  const bool negative = !is_unsigned && s < 0;
  // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has no int64_t
  // form.
  const uint64_t mag = negative ? ~v + 1 : v;
  if (mode == Int64Mode::kString)
    std::snprintf(buf, sizeof buf, "#%s%" PRIu64, negative ? "-" : "", mag);
  else
    std::snprintf(buf, sizeof buf, "#%s0x%" PRIX64, negative ? "-" : "", mag);
  lua_pushstring(L, buf);
}

// The result is a view, not a copy, so the value must stay reachable and unchanged while it is
// used. Numbers are refused, since lua_tolstring would turn them into strings in place.
bool ToData(lua_State* L, int idx, std::string_view& out) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t len;
    const char* s = lua_tolstring(L, idx, &len);
    out = std::string_view(s, len);
    return true;
  }
  if (SliceBox* s = TestSlice(L, idx)) {
    out = s->unread();
    return true;
  }
  if (BufferBox* b = TestBuffer(L, idx)) {
    out = b->bytes.view();
    return true;
  }
  return false;
}

std::string_view CheckData(lua_State* L, int idx) {
  std::string_view out;
  if (!ToData(L, idx, out))
    luaL_argerror(L, idx, lua_pushfstring(L, "string/buffer/slice expected, got %s", luaL_typename(L, idx)));
  return out;
}

// With len 10, the range (-3, -1) becomes 8..10 and gives from 7, count 3. Ends outside the data
// are clamped, and an empty or reversed range gives 0, 0.
void SubRange(lua_Integer i, lua_Integer j, size_t len, size_t& from, size_t& count) {
  const auto n = static_cast<lua_Integer>(len);
  if (i < 0) i = n + i + 1;
  if (j < 0) j = n + j + 1;
  if (i < 1) i = 1;
  if (j > n) j = n;
  if (i > j) {
    from = 0;
    count = 0;
    return;
  }
  from = static_cast<size_t>(i - 1);
  count = static_cast<size_t>(j - i + 1);
}

}  // namespace bind::pb
