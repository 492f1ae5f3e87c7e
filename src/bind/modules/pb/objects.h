#pragma once
// The userdata objects of pb.slice and pb.buffer, shared with the functions of `pb` that take
// them as data.
#include <string>
#include <string_view>
#include <vector>

#include "bind/lua.h"
#include "bind/modules/pb/wire.h"

namespace bind::pb {

// A range of a slice's data: the read position and the bounds, 0-based, end exclusive.
struct View {
  size_t pos = 0;
  size_t start = 0;
  size_t end = 0;
};

// The bytes come from a Lua string kept alive in the userdata's environment table.
struct SliceBox {
  const char* data = nullptr;
  size_t size = 0;
  View cur;
  std::vector<View> saved;  // the views entered from, innermost last

  std::string_view unread() const { return std::string_view(data + cur.pos, cur.end - cur.pos); }
};

struct BufferBox {
  ByteBuffer bytes;
};

SliceBox* TestSlice(lua_State* L, int idx);
BufferBox* TestBuffer(lua_State* L, int idx);
// Pushes a new buffer holding `bytes`.
BufferBox& PushBuffer(lua_State* L);

// The module table of pb.slice or pb.buffer: registers the userdata's metatable `meta_name`
// once (`meta` functions, `methods` as its __index) and leaves a table of `methods` that is
// callable as `ctor`.
int PushObjectModule(lua_State* L, const char* meta_name, const luaL_Reg* methods, const luaL_Reg* meta,
                     lua_CFunction ctor);

// tohex (hex) or result (raw) of the data argument 1 over the range given by arguments 2, 3.
int DataRange(lua_State* L, bool hex);
// The same as Lua functions: tohex and result.
int DataToHex(lua_State* L);
int DataResult(lua_State* L);

// Pushes a new slice over the first `len` bytes of the string at `idx`.
void PushSlice(lua_State* L, int idx, size_t len);
// pb.decode's work once its data is known: the message type is argument 1, a table to fill
// argument `table_arg`; pushes the decoded message.
int DecodeBytes(lua_State* L, std::string_view data, int table_arg);

int OpenSlice(lua_State* L);
int OpenUnsafe(lua_State* L);
int OpenBuffer(lua_State* L);
int OpenConv(lua_State* L);
int OpenIo(lua_State* L);

}  // namespace bind::pb
