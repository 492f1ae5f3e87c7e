// pb.conv (integer and float reinterpretations of wire values) and pb.io (whole-file binary
// reads and writes).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bind/modules/pb/context.h"
#include "bind/modules/pb/objects.h"
#include "bind/modules/pb/wire.h"

namespace bind::pb {

namespace {

// Takes integer text as well as numbers. The 32-bit functions below cast the result and so keep
// just its low 32 bits.
uint64_t Arg(lua_State* L) { return CheckInt64(L, 1); }

// The wire bits of an int32 (sign-extended to 64 bits), given as an unsigned 64-bit value.
int EncodeInt32(lua_State* L) {
  // Narrowing first and widening as signed copies bit 31 upward: 4294967295 becomes -1, then 64
  // one bits.
  const auto wide = static_cast<int64_t>(static_cast<int32_t>(Arg(L)));
  PushInt64(L, static_cast<uint64_t>(wide), true, GetContext(L).opt.int64);
  return 1;
}
// Reads the low 32 bits as signed, so both 4294967295 and its sign-extended 64-bit form give -1.
int DecodeInt32(lua_State* L) {
  lua_pushnumber(L, static_cast<int32_t>(Arg(L)));
  return 1;
}
int EncodeUint32(lua_State* L) {
  lua_pushnumber(L, static_cast<uint32_t>(Arg(L)));
  return 1;
}
// ZigZag interleaves the signs so that small magnitudes stay small: 0, -1, 1, -2 become 0, 1, 2,
// 3.
int EncodeSint32(lua_State* L) {
  lua_pushnumber(L, ZigZag32(static_cast<int32_t>(Arg(L))));
  return 1;
}
int DecodeSint32(lua_State* L) {
  lua_pushnumber(L, UnZigZag32(static_cast<uint32_t>(Arg(L))));
  return 1;
}
int EncodeSint64(lua_State* L) {
  PushInt64(L, ZigZag64(static_cast<int64_t>(Arg(L))), true, GetContext(L).opt.int64);
  return 1;
}
int DecodeSint64(lua_State* L) {
  PushInt64(L, static_cast<uint64_t>(UnZigZag64(Arg(L))), false, GetContext(L).opt.int64);
  return 1;
}
// Rounds to single precision, then copies the bit pattern with memcpy, which avoids an invalid
// pointer cast. 1.0 gives 1065353216 (0x3F800000).
int EncodeFloat(lua_State* L) {
  const float f = static_cast<float>(luaL_checknumber(L, 1));
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  lua_pushnumber(L, bits);
  return 1;
}
int DecodeFloat(lua_State* L) {
  const auto bits = static_cast<uint32_t>(Arg(L));
  float f;
  std::memcpy(&f, &bits, 4);
  lua_pushnumber(L, f);
  return 1;
}
int EncodeDouble(lua_State* L) {
  const double d = luaL_checknumber(L, 1);
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  PushInt64(L, bits, true, GetContext(L).opt.int64);
  return 1;
}
int DecodeDouble(lua_State* L) {
  const uint64_t bits = Arg(L);
  double d;
  std::memcpy(&d, &bits, 8);
  lua_pushnumber(L, d);
  return 1;
}

// Hands I/O failures to the script as nil plus a message instead of raising an error.
int Failure(lua_State* L, const char* what) {
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s", what, std::strerror(errno));
  return 2;
}

// io.read([file]): the whole file (or standard input) as a string.
int Read(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  FILE* f = name ? std::fopen(name, "rb") : stdin;
  if (!f) return Failure(L, name);
  std::string data;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  // fread returns 0 both at the end of the file and on an error; ferror tells the two apart.
  const bool failed = std::ferror(f) != 0;
  if (name) std::fclose(f);
  if (failed) return Failure(L, name ? name : "stdin");
  lua_pushlstring(L, data.data(), data.size());
  return 1;
}

// Stops at the first short write, so earlier strings may already be out when it returns false.
bool WriteAll(lua_State* L, FILE* f, int from) {
  for (int i = from; i <= lua_gettop(L); ++i) {
    size_t len;
    const char* s = luaL_checklstring(L, i, &len);
    if (std::fwrite(s, 1, len, f) != len) return false;
  }
  return true;
}

int Write(lua_State* L) {
  // The flush brings errors from buffered output to light before success is reported.
  if (!WriteAll(L, stdout, 1) || std::fflush(stdout) != 0) return Failure(L, "stdout");
  lua_pushboolean(L, 1);
  return 1;
}

// io.dump(file, ...): writes the strings to the file, replacing it.
int Dump(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  FILE* f = std::fopen(name, "wb");
  if (!f) return Failure(L, name);
  const bool ok = WriteAll(L, f, 2);
  // fclose is evaluated first so that the file is closed even after a failed write. It can itself
  // fail while writing out buffered data.
  if (std::fclose(f) != 0 || !ok) return Failure(L, name);
  lua_pushboolean(L, 1);
  return 1;
}

}  // namespace

// decode_uint32 shares EncodeUint32 because both directions just keep the low 32 bits. With a null
// name, luaL_register fills the table on top of the stack.
int OpenConv(lua_State* L) {
  const luaL_Reg fns[] = {{"encode_int32", EncodeInt32},
                          {"decode_int32", DecodeInt32},
                          {"encode_uint32", EncodeUint32},
                          {"decode_uint32", EncodeUint32},
                          {"encode_sint32", EncodeSint32},
                          {"decode_sint32", DecodeSint32},
                          {"encode_sint64", EncodeSint64},
                          {"decode_sint64", DecodeSint64},
                          {"encode_float", EncodeFloat},
                          {"decode_float", DecodeFloat},
                          {"encode_double", EncodeDouble},
                          {"decode_double", DecodeDouble},
                          {nullptr, nullptr}};
  lua_newtable(L);
  luaL_register(L, nullptr, fns);
  return 1;
}

int OpenIo(lua_State* L) {
  const luaL_Reg fns[] = {{"read", Read}, {"write", Write}, {"dump", Dump}, {nullptr, nullptr}};
  lua_newtable(L);
  luaL_register(L, nullptr, fns);
  return 1;
}

}  // namespace bind::pb
