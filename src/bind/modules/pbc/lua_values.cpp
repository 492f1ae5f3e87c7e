/*
 * Converts single protobuf field values to and from Lua. A one-letter kind chooses the Lua form:
 * TableKind derives it from the field's type, and callers may pass another, such as 'u', which
 * TableKind does not return. PushRaw pushes a wire value, or the field's default when there is
 * none; WriteLuaValue checks a Lua value's type and adds it to a WMessage. Mismatches are thrown
 * as std::runtime_error, not raised as Lua errors, so a caller has to catch them before control
 * returns to Lua.
 */
#include "bind/modules/pbc/lua_values.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

namespace pbc {

namespace {

bool IsReal(const FieldDef& f) { return f.type == kFloat || f.type == kDouble; }
bool IsUnsigned64(const FieldDef& f) { return f.type == kUInt64 || f.type == kFixed64; }

double DefaultNumber(const FieldDef& f) {
  if (IsReal(f)) return f.default_real;
  // The same bits read differently by type: all ones mean -1 here, but 2^64 - 1 for an unsigned
  // 64-bit field.
  return IsUnsigned64(f) ? double(f.default_bits) : double(int64_t(f.default_bits));
}

int64_t DefaultInteger(const FieldDef& f) {
  return IsReal(f) ? int64_t(f.default_real) : int64_t(f.default_bits);
}

// Eight bytes, lowest first, keep the bits a Lua number would round away above 2^53; WriteLuaValue
// reads the same order.
void PushFixed64(lua_State* L, uint64_t v) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = char((v >> (8 * i)) & 0xff);
  lua_pushlstring(L, bytes, 8);
}

// Must not return: the cases of WriteLuaValue that end with it have no break and would run into
// the next.
[[noreturn]] void Refuse(lua_State* L, int idx, const FieldDef& f, const char* expected) {
  throw std::runtime_error(
      fmt::format("field '{}' needs {}, got {}", f.name, expected, luaL_typename(L, idx)));
}

}  // namespace

char TableKind(const FieldDef& f) {
  switch (f.type) {
    case kDouble:
    case kFloat:
      return 'r';
    case kBool:
      return 'b';
    case kString:
    case kBytes:
    case kEnum:
      return 's';
    case kFixed64:
    case kSFixed64:
      return 'x';
    case kMessage:
      return 'm';
    default:
      return 'i';
  }
}

void PushRaw(lua_State* L, const FieldDef& f, const Raw* raw, char kind) {
  switch (kind) {
    case 'b':
      lua_pushboolean(L, raw ? IntegerOf(f, raw->bits) != 0 : f.default_bits != 0);
      return;
    case 'x':
      PushFixed64(L, raw ? (f.WireType() == kWireFixed64 ? raw->bits : uint64_t(IntegerOf(f, raw->bits)))
                         : f.default_bits);
      return;
    case 'm':
      if (raw)
        lua_pushlstring(L, raw->bytes.data(), raw->bytes.size());
      else
        lua_pushliteral(L, "");
      return;
    case 's':
      if (f.type == kEnum) {
        int32_t n = int32_t(raw ? IntegerOf(f, raw->bits) : DefaultInteger(f));
        auto it = f.enumeration->by_number.find(n);
        // A number this schema does not know (from a newer peer) stays a number.
        if (it == f.enumeration->by_number.end())
          lua_pushnumber(L, n);
        else
          lua_pushlstring(L, it->second.data(), it->second.size());
      } else if (f.WireType() == kWireBytes) {
        std::string_view s = raw ? raw->bytes : std::string_view(f.default_bytes);
        lua_pushlstring(L, s.data(), s.size());
      } else {
        throw std::runtime_error(fmt::format("field '{}' is not a string", f.name));
      }
      return;
    case 'u':
      // Going through uint64_t makes a negative integer large: -1 is pushed as 2^64 after rounding
      // to a double.
      lua_pushnumber(L, double(uint64_t(raw ? IntegerOf(f, raw->bits) : DefaultInteger(f))));
      return;
    default:
      if (f.WireType() == kWireBytes)
        throw std::runtime_error(fmt::format("field '{}' is not a number", f.name));
      lua_pushnumber(L, raw ? NumberOf(f, raw->bits) : DefaultNumber(f));
      return;
  }
}

void WriteLuaValue(lua_State* L, int idx, WMessage& w, const FieldDef& f, char kind) {
  int t = lua_type(L, idx);
  switch (kind) {
    case 'b':
      if (t == LUA_TBOOLEAN) return w.AddInteger(f, lua_toboolean(L, idx));
      if (t == LUA_TNUMBER) return w.AddInteger(f, lua_tonumber(L, idx) != 0);
      Refuse(L, idx, f, "a boolean");
    case 's':
    case 'm':
      // Tested before lua_tolstring, which would turn the number into text to be looked up as an
      // enum name.
      if (f.type == kEnum && t == LUA_TNUMBER) return w.AddReal(f, lua_tonumber(L, idx));
      if (t != LUA_TSTRING && t != LUA_TNUMBER) Refuse(L, idx, f, "a string");
      {
        size_t size = 0;
        // Converts a number at `idx` to a string in place, so `idx` must not be the key of a
        // running lua_next.
        const char* s = lua_tolstring(L, idx, &size);
        if (f.type == kEnum) return w.AddEnumName(f, std::string_view(s, size));
        return w.AddBytes(f, std::string_view(s, size));
      }
    case 'x':
      if (t == LUA_TSTRING) {
        size_t size = 0;
        const char* s = lua_tolstring(L, idx, &size);
        if (size != 8)
          throw std::runtime_error(
              fmt::format("field '{}' needs an 8-byte string, got {} bytes", f.name, size));
        uint64_t v = 0;
        // The uint8_t cast keeps bytes from 0x80 up from sign-extending over the higher ones.
        for (int i = 0; i < 8; ++i) v |= uint64_t(uint8_t(s[i])) << (8 * i);
        return w.AddInteger(f, int64_t(v));
      }
      if (t == LUA_TLIGHTUSERDATA)
        return w.AddInteger(f, int64_t(reinterpret_cast<uintptr_t>(lua_touserdata(L, idx))));
      [[fallthrough]];
    default:
      if (t == LUA_TNUMBER) {
        double v = lua_tonumber(L, idx);
        if (kind == 'u' && v < 0)
          throw std::runtime_error(fmt::format("field '{}' is unsigned, got {}", f.name, v));
        return w.AddReal(f, v);
      }
      if (t == LUA_TBOOLEAN) return w.AddInteger(f, lua_toboolean(L, idx));
      // A numeric string such as "12" ends here too, because the checks above go by lua_type and
      // do not convert.
      Refuse(L, idx, f, "a number");
  }
}

}  // namespace pbc
