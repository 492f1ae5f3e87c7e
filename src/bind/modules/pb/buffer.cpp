// pb.buffer: building wire data by hand.
#include <new>

#include "bind/modules/pb/context.h"
#include "bind/modules/pb/format.h"
#include "bind/modules/pb/guard.h"
#include "bind/modules/pb/objects.h"

namespace bind::pb {

namespace {

// Raises a Lua error for any other value, so the reference is valid whenever this returns;
// TestBuffer is the variant that answers null instead.
BufferBox& CheckBuffer(lua_State* L, int idx) {
  return *static_cast<BufferBox*>(luaL_checkudata(L, idx, kBufferMeta));
}

int New(lua_State* L) {
  // For buffer("a", "b") the data starts at index 2, for buffer.new("a", "b") at 1.
  const int first = lua_istable(L, 1) ? 2 : 1;  // buffer(...) passes the module table first
  const int last = lua_gettop(L);
  ByteBuffer joined;
  for (int i = first; i <= last; ++i) joined.Append(CheckData(L, i));
  PushBuffer(L).bytes = std::move(joined);
  return 1;
}

int Gc(lua_State* L) {
  // The box was built by placement new, so its destructor is called by hand; Lua frees the
  // userdata memory itself.
  CheckBuffer(L, 1).~BufferBox();
  return 0;
}

int ToString(lua_State* L) {
  lua_pushfstring(L, "pb.Buffer: %p", lua_touserdata(L, 1));
  return 1;
}

int Len(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(CheckBuffer(L, 1).bytes.size()));
  return 1;
}

int Reset(lua_State* L) {
  BufferBox& b = CheckBuffer(L, 1);
  // The new content is gathered apart, so the buffer's own old bytes can be among the arguments.
  ByteBuffer joined;
  for (int i = 2; i <= lua_gettop(L); ++i) joined.Append(CheckData(L, i));
  b.bytes = std::move(joined);
  lua_settop(L, 1);
  return 1;
}

int Delete(lua_State* L) {
  BufferBox& b = CheckBuffer(L, 1);
  b.bytes.release();
  return 0;
}

}  // namespace

int DataRange(lua_State* L, bool hex) {
  const std::string_view data = CheckData(L, 1);
  size_t from, count;
  // Without arguments the range is 1 to -1, the whole data; SubRange turns it into a zero-based
  // offset and a count.
  SubRange(luaL_optinteger(L, 2, 1), luaL_optinteger(L, 3, -1), data.size(), from, count);
  if (hex) {
    const std::string h = ToHex(data.substr(from, count));
    lua_pushlstring(L, h.data(), h.size());
  } else {
    lua_pushlstring(L, data.data() + from, count);
  }
  return 1;
}

int PushObjectModule(lua_State* L, const char* meta_name, const luaL_Reg* methods, const luaL_Reg* meta,
                     lua_CFunction ctor) {
  // True only the first time a name is registered. The metatable is on the stack in both cases,
  // hence the pop after the block.
  if (luaL_newmetatable(L, meta_name)) {
    luaL_register(L, nullptr, meta);
    lua_newtable(L);
    luaL_register(L, nullptr, methods);
    lua_setfield(L, -2, "__index");
  }
  lua_pop(L, 1);
  lua_newtable(L);
  luaL_register(L, nullptr, methods);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, ctor);
  // __call makes the module table itself callable; Lua passes that table as the first argument,
  // which New skips.
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  return 1;
}

int DataToHex(lua_State* L) { return DataRange(L, true); }
int DataResult(lua_State* L) { return DataRange(L, false); }

namespace {

int Pack(lua_State* L) {
  // As a method, the format is at 2 and its values start at 3, and the buffer is returned for
  // chaining. Otherwise both move down by one and a string is returned.
  if (BufferBox* b = TestBuffer(L, 1)) {
    size_t len;
    const char* fmt = luaL_checklstring(L, 2, &len);
    Guarded(L, [&] {
      PackFormat(L, b->bytes, std::string_view(fmt, len), 3);
      return 0;
    });
    lua_settop(L, 1);
    return 1;
  }
  // buffer.pack(fmt, ...): the bytes as a string.
  size_t len;
  const char* fmt = luaL_checklstring(L, 1, &len);
  ByteBuffer out;
  Guarded(L, [&] {
    PackFormat(L, out, std::string_view(fmt, len), 2);
    return 0;
  });
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

}  // namespace

BufferBox* TestBuffer(lua_State* L, int idx) {
  auto* p = static_cast<BufferBox*>(lua_touserdata(L, idx));
  // Without a metatable nothing has been pushed, so this return leaves the stack balanced.
  if (!p || !lua_getmetatable(L, idx)) return nullptr;
  luaL_getmetatable(L, kBufferMeta);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same ? p : nullptr;
}

BufferBox& PushBuffer(lua_State* L) {
  // The box is constructed before the metatable is attached, so __gc cannot meet raw memory. Lua
  // owns it: the returned reference holds only while the userdata stays reachable.
  auto* b = new (lua_newuserdata(L, sizeof(BufferBox))) BufferBox();
  luaL_getmetatable(L, kBufferMeta);
  lua_setmetatable(L, -2);
  return *b;
}

// Registers the metatable that PushBuffer and the buffer checks look up by name, so it has to run
// before them.
int OpenBuffer(lua_State* L) {
  const luaL_Reg methods[] = {{"new", New},         {"delete", Delete},     {"reset", Reset},
                              {"tohex", DataToHex}, {"result", DataResult}, {"pack", Pack},
                              {"len", Len},         {nullptr, nullptr}};
  const luaL_Reg meta[] = {{"__gc", Gc}, {"__tostring", ToString}, {"__len", Len}, {nullptr, nullptr}};
  return PushObjectModule(L, kBufferMeta, methods, meta, New);
}

}  // namespace bind::pb
