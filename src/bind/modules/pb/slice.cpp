// pb.slice: reading wire values from a string, with a stack of nested views.
#include <new>

#include "bind/modules/pb/context.h"
#include "bind/modules/pb/format.h"
#include "bind/modules/pb/guard.h"
#include "bind/modules/pb/objects.h"

namespace bind::pb {

namespace {

// Views deeper than this are refused; every level costs a saved view.
constexpr size_t kMaxLevels = 1000;

SliceBox& CheckSlice(lua_State* L, int idx) {
  return *static_cast<SliceBox*>(luaL_checkudata(L, idx, kSliceMeta));
}

// Points the slice at `idx` at the data argument `data` (none: empty) and its range arguments
// data + 1, data + 2; these must be the top of the stack.
void SetData(lua_State* L, int idx, int data) {
  SliceBox& s = CheckSlice(L, idx);
  const lua_Integer i = luaL_optinteger(L, data + 1, 1);
  const lua_Integer j = luaL_optinteger(L, data + 2, -1);
  lua_createtable(L, 1, 0);
  if (lua_isnoneornil(L, data)) {
    lua_pushliteral(L, "");
  } else {
    const std::string_view bytes = CheckData(L, data);
    // A string is shared, while bytes from other objects are copied into a new Lua string, so
    // later changes to their source do not reach the slice.
    if (lua_type(L, data) == LUA_TSTRING)
      lua_pushvalue(L, data);
    else
      lua_pushlstring(L, bytes.data(), bytes.size());
  }
  size_t len;
  const char* bytes = lua_tolstring(L, -1, &len);
  // The table becomes the userdata's environment and holds the string at index 1, which keeps it
  // from being collected; `s.data` is valid only as long as this reference stands.
  lua_rawseti(L, -2, 1);
  lua_setfenv(L, idx);
  size_t from, count;
  SubRange(i, j, len, from, count);
  s.data = bytes;
  s.size = len;
  s.cur = View{from, from, from + count};
  // Saved views hold offsets into the previous data, so none may survive the switch.
  s.saved.clear();
}

int New(lua_State* L) {
  const int first = lua_istable(L, 1) ? 2 : 1;  // slice(...) passes the module table first
  lua_settop(L, first + 2);
  // The object is constructed before the metatable goes on, so __gc never meets raw memory if a
  // later step, such as a bad data argument in SetData, raises an error.
  new (lua_newuserdata(L, sizeof(SliceBox))) SliceBox();
  luaL_getmetatable(L, kSliceMeta);
  lua_setmetatable(L, -2);
  const int ud = lua_gettop(L);
  SetData(L, ud, first);
  lua_settop(L, ud);
  return 1;
}

}  // namespace

void PushSlice(lua_State* L, int idx, size_t len) {
  // Made absolute first, since the pushes below would shift what a negative index means.
  idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  new (lua_newuserdata(L, sizeof(SliceBox))) SliceBox();
  luaL_getmetatable(L, kSliceMeta);
  lua_setmetatable(L, -2);
  const int ud = lua_gettop(L);
  lua_pushvalue(L, idx);
  lua_pushinteger(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(len));
  SetData(L, ud, ud + 1);
  lua_settop(L, ud);
}

namespace {

int Gc(lua_State* L) {
  CheckSlice(L, 1).~SliceBox();
  return 0;
}

int ToString(lua_State* L) {
  lua_pushfstring(L, "pb.Slice: %p", lua_touserdata(L, 1));
  return 1;
}

// Counts the unread bytes of the current view, not its whole length, so it drops when Enter
// consumes a value.
int Len(lua_State* L) {
  const SliceBox& s = CheckSlice(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(s.cur.end - s.cur.pos));
  return 1;
}

int Reset(lua_State* L) {
  CheckSlice(L, 1);
  lua_settop(L, 4);
  SetData(L, 1, 2);
  lua_settop(L, 1);
  return 1;
}

int Delete(lua_State* L) {
  CheckSlice(L, 1);
  // Drops any arguments before padding with nils, so SetData finds no data whatever the caller
  // passed; the object stays usable as an empty slice.
  lua_settop(L, 1);
  lua_settop(L, 4);
  SetData(L, 1, 2);  // nothing there: empty
  return 0;
}

// Positions count from the read position, not from the start of the data, and the slice does not
// advance.
void PushRange(lua_State* L, std::string_view unread, int i, bool hex) {
  size_t from, count;
  SubRange(luaL_optinteger(L, i, 1), luaL_optinteger(L, i + 1, -1), unread.size(), from, count);
  if (hex) {
    const std::string h = ToHex(unread.substr(from, count));
    lua_pushlstring(L, h.data(), h.size());
  } else {
    lua_pushlstring(L, unread.data() + from, count);
  }
}

int Result(lua_State* L) {
  PushRange(L, CheckSlice(L, 1).unread(), 2, false);
  return 1;
}

int ToHexMethod(lua_State* L) {
  PushRange(L, CheckSlice(L, 1).unread(), 2, true);
  return 1;
}

int Level(lua_State* L) {
  const SliceBox& s = CheckSlice(L, 1);
  const auto levels = static_cast<lua_Integer>(s.saved.size() + 1);
  if (lua_isnoneornil(L, 2)) {
    lua_pushinteger(L, levels);
    return 1;
  }
  lua_Integer n = luaL_checkinteger(L, 2);
  // Negative levels count from the innermost: with two saved views there are 3 levels, so -1
  // becomes 3, the current view, and -3 becomes 1, the outermost, in saved[0].
  if (n < 0) n = levels + n + 1;
  if (n < 1 || n > levels) return 0;
  const View& v = n == levels ? s.cur : s.saved[static_cast<size_t>(n - 1)];
  // Offsets are 0-based with an exclusive end, so `end` already equals the last 1-based position
  // and needs no 1 added.
  lua_pushinteger(L, static_cast<lua_Integer>(v.pos + 1));
  lua_pushinteger(L, static_cast<lua_Integer>(v.start + 1));
  lua_pushinteger(L, static_cast<lua_Integer>(v.end));
  return 3;
}

int Enter(lua_State* L) {
  SliceBox& s = CheckSlice(L, 1);
  if (s.saved.size() >= kMaxLevels)
    return luaL_error(L, "slice levels exceed %d", static_cast<int>(kMaxLevels));
  View inner;
  if (lua_isnoneornil(L, 2)) {
    // A separate Reader takes the length prefix, so a truncated value raises the error with the
    // slice unchanged. For bytes 03 61 62 63 at offset 0 the inner view is 1 to 4 and the outer
    // position moves to 4, where Leave resumes.
    Reader r(s.data + s.cur.pos, s.cur.end - s.cur.pos);
    std::string_view bytes;
    if (!r.Bytes(bytes))
      return luaL_error(L, "bytes wireformat expected at offset %d", static_cast<int>(s.cur.pos + 1));
    const size_t start = static_cast<size_t>(bytes.data() - s.data);
    inner = View{start, start, start + bytes.size()};
    s.cur.pos += r.pos();
  } else {
    size_t from, count;
    // An explicit range counts from the start of the current view, not its read position, and
    // leaves that position alone.
    SubRange(luaL_checkinteger(L, 2), luaL_optinteger(L, 3, -1), s.cur.end - s.cur.start, from, count);
    inner = View{s.cur.start + from, s.cur.start + from, s.cur.start + from + count};
  }
  s.saved.push_back(s.cur);
  s.cur = inner;
  lua_settop(L, 1);
  return 1;
}

int Leave(lua_State* L) {
  SliceBox& s = CheckSlice(L, 1);
  const lua_Integer n = luaL_optinteger(L, 2, 1);
  const auto levels = static_cast<lua_Integer>(s.saved.size() + 1);
  if (n > levels)
    return luaL_error(L, "level (%d) exceed max level %d", static_cast<int>(n), static_cast<int>(levels));
  // Stops at the outermost view, which has nothing saved beneath it: with 3 levels, n = 3 pops two
  // views and ends at level 1, just as n = 2 does. Zero or a negative n pops nothing.
  for (lua_Integer i = 0; i < n && !s.saved.empty(); ++i) {
    s.cur = s.saved.back();
    s.saved.pop_back();
  }
  lua_settop(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(s.saved.size() + 1));
  return 2;
}

int Unpack(lua_State* L) {
  if (TestSlice(L, 1)) {
    SliceBox& s = CheckSlice(L, 1);
    size_t len;
    const char* fmt = luaL_checklstring(L, 2, &len);
    const Int64Mode mode = GetContext(L).opt.int64;
    return Guarded(L, [&] { return UnpackFormat(L, s.data, s.cur, std::string_view(fmt, len), 3, mode); });
  }
  // slice.unpack(data, fmt, ...): a one-off read from the start of the data.
  const std::string_view data = CheckData(L, 1);
  size_t len;
  const char* fmt = luaL_checklstring(L, 2, &len);
  // A local view, so the place where reading stops is forgotten when the call returns.
  View v{0, 0, data.size()};
  const Int64Mode mode = GetContext(L).opt.int64;
  return Guarded(L, [&] { return UnpackFormat(L, data.data(), v, std::string_view(fmt, len), 3, mode); });
}

}  // namespace

SliceBox* TestSlice(lua_State* L, int idx) {
  auto* p = static_cast<SliceBox*>(lua_touserdata(L, idx));
  // lua_getmetatable pushes nothing when it fails, so this exit leaves the stack balanced.
  if (!p || !lua_getmetatable(L, idx)) return nullptr;
  luaL_getmetatable(L, kSliceMeta);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same ? p : nullptr;
}

int OpenSlice(lua_State* L) {
  const luaL_Reg methods[] = {{"new", New},       {"delete", Delete},     {"reset", Reset},
                              {"result", Result}, {"tohex", ToHexMethod}, {"level", Level},
                              {"enter", Enter},   {"leave", Leave},       {"unpack", Unpack},
                              {"len", Len},       {nullptr, nullptr}};
  const luaL_Reg meta[] = {{"__gc", Gc}, {"__tostring", ToString}, {"__len", Len}, {nullptr, nullptr}};
  return PushObjectModule(L, kSliceMeta, methods, meta, New);
}

}  // namespace bind::pb
