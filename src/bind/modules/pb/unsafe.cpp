// pb.unsafe, in a safe form: the "pointers" it takes are only the ones its touserdata handed
// out. Each is a userdata that keeps its own copy of the bytes alive, so a raw address from a
// script (or a pointer into memory that has since moved) is never read.
#include "bind/modules/pb/context.h"
#include "bind/modules/pb/objects.h"

namespace bind::pb {

namespace {

constexpr const char* kPointerMeta = "pb.unsafe.Pointer";

struct PointerBox {
  const char* data = nullptr;
  size_t size = 0;
};

// The bytes of the pointer at `ptr`, `len_arg` of them; the library's type error otherwise.
std::string_view CheckPointer(lua_State* L, int ptr, int len_arg) {
  auto* box = static_cast<PointerBox*>(luaL_testudata(L, ptr, kPointerMeta));
  const lua_Integer len = luaL_checkinteger(L, len_arg);
  if (!box) luaL_typerror(L, ptr, "userdata");
  if (len < 0 || static_cast<size_t>(len) > box->size)
    luaL_argerror(L, len_arg,
                  lua_pushfstring(L, "length %d out of range (0 to %d)", static_cast<int>(len),
                                  static_cast<int>(box->size)));
  return {box->data, static_cast<size_t>(len)};
}

// touserdata(data): a pointer to a copy of the data's bytes (a string, slice or buffer) and
// its length; for anything else an empty pointer that no function here accepts.
int ToUserdata(lua_State* L) {
  std::string_view bytes;
  if (!ToData(L, 1, bytes)) {
    lua_pushlightuserdata(L, nullptr);
    lua_pushinteger(L, 0);
    return 2;
  }
  auto* box = static_cast<PointerBox*>(lua_newuserdata(L, sizeof(PointerBox)));
  *box = PointerBox{};
  luaL_getmetatable(L, kPointerMeta);
  lua_setmetatable(L, -2);
  lua_createtable(L, 1, 0);
  if (lua_type(L, 1) == LUA_TSTRING)
    lua_pushvalue(L, 1);
  else
    lua_pushlstring(L, bytes.data(), bytes.size());
  box->data = lua_tolstring(L, -1, &box->size);
  lua_rawseti(L, -2, 1);
  lua_setfenv(L, -2);
  lua_pushinteger(L, static_cast<lua_Integer>(box->size));
  return 2;
}

// slice(ptr, len): a pb.slice over the first len bytes.
int Slice(lua_State* L) {
  const std::string_view bytes = CheckPointer(L, 1, 2);
  lua_getfenv(L, 1);
  lua_rawgeti(L, -1, 1);
  PushSlice(L, -1, bytes.size());
  return 1;
}

// decode(type, ptr, len [, table]): pb.decode of the first len bytes.
int Decode(lua_State* L) {
  lua_settop(L, 4);
  return DecodeBytes(L, CheckPointer(L, 2, 3), 4);
}

// use("global" | "local"): which state the module uses; with one Lua state per process both
// are the same, so either is accepted.
int Use(lua_State* L) {
  static const char* const kModes[] = {"global", "local", nullptr};
  luaL_checkoption(L, 1, nullptr, kModes);
  lua_pushboolean(L, 1);
  return 1;
}

}  // namespace

int OpenUnsafe(lua_State* L) {
  luaL_newmetatable(L, kPointerMeta);
  lua_pushliteral(L, "pb.unsafe");
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
  const luaL_Reg fns[] = {
      {"touserdata", ToUserdata}, {"slice", Slice}, {"decode", Decode}, {"use", Use}, {nullptr, nullptr}};
  lua_newtable(L);
  luaL_register(L, nullptr, fns);
  return 1;
}

}  // namespace bind::pb
