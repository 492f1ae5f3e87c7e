/*
 * Packs Lua arguments into wire-format bytes and unpacks them again, driven by format strings in
 * which one letter stands for one item or action. Both directions walk the format once, take stack
 * arguments in order as letters need them, and report bad input through Throw. Unpacking moves the
 * position of the caller's View past the values it reads, so a later call on the same View
 * continues from there. TypeFormat translates between type names and these letters.
 */
#include "bind/modules/pb/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bind/modules/pb/wire.h"

namespace bind::pb {

namespace {

// Supplies the type name for error messages; letters without a case, such as '#' or 'c', read as
// "integer".
const char* FormatTypeName(char c) {
  switch (c) {
    case 'v':
      return "varint";
    case 'd':
    case 'x':
      return "fixed32";
    case 'q':
    case 'X':
      return "fixed64";
    case 'i':
      return "int32";
    case 'j':
      return "sint32";
    case 'u':
      return "uint32";
    case 'y':
      return "sfixed32";
    case 'I':
      return "int64";
    case 'J':
      return "sint64";
    case 'U':
      return "uint64";
    case 'Y':
      return "sfixed64";
    case 'f':
      return "float";
    case 'F':
      return "double";
    default:
      return "integer";
  }
}

uint64_t ArgInteger(lua_State* L, int idx, char c) {
  uint64_t v = 0;
  switch (ReadInt64(L, idx, v)) {
    case IntRead::kOk:
      return v;
    case IntRead::kBadFormat:
      // Wire-level letters take integer text; the typed ones want a number (or "#" text).
      if (std::strchr("vdq#*+", c)) Throw("integer format error: '%s'", lua_tostring(L, idx));
      break;
    case IntRead::kRange:
      Throw("number has no integer representation");
    case IntRead::kNotNumber:
      break;
  }
  Throw("number expected for type '%s', got %s", FormatTypeName(c), luaL_typename(L, idx));
}

double ArgNumber(lua_State* L, int idx, char c) {
  // lua_isnumber also accepts numeric strings, so "1.5" works for 'f' and 'F'.
  if (!lua_isnumber(L, idx))
    Throw("number expected for type '%s', got %s", FormatTypeName(c), luaL_typename(L, idx));
  return lua_tonumber(L, idx);
}

std::string_view ArgBytes(lua_State* L, int idx) {
  std::string_view s;
  if (!ToData(L, idx, s)) Throw("string expected for type 'bytes', got %s", luaL_typename(L, idx));
  return s;
}

}  // namespace

// `arg` is the stack index of the next value. Letters that take a value advance it; parentheses
// and blanks do not.
void PackFormat(lua_State* L, ByteBuffer& out, std::string_view fmt, int arg) {
  Writer w(out);
  std::vector<size_t> open;
  for (char c : fmt) {
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
        continue;
      case '(':
        // Open positions are kept as a stack, so ')' closes the innermost group and groups can
        // nest.
        open.push_back(w.Open());
        continue;
      case ')':
        if (open.empty()) Throw("unexpected ')' in format");
        w.Close(open.back());
        open.pop_back();
        continue;
      case '#': {
        const uint64_t at = ArgInteger(L, arg++, c);
        // The length of everything after offset `at` (0-based) goes in front of it.
        if (at > out.size()) Throw("encode bytes fail");
        w.PrefixLength(static_cast<size_t>(at));
        continue;
      }
      case 'v':
      case 'I':
      case 'U':
        w.Varint(ArgInteger(L, arg++, c));
        continue;
      case 'i':
        // Sign extension to 64 bits is the wire rule for int32: -1 becomes 64 one bits and takes a
        // ten-byte varint.
        w.Varint(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ArgInteger(L, arg++, c)))));
        continue;
      case 'u':
        // Without sign extension -1 becomes 4294967295, a five-byte varint.
        w.Varint(static_cast<uint32_t>(ArgInteger(L, arg++, c)));
        continue;
      case 'j':
        w.Varint(ZigZag32(static_cast<int32_t>(ArgInteger(L, arg++, c))));
        continue;
      case 'J':
        w.Varint(ZigZag64(static_cast<int64_t>(ArgInteger(L, arg++, c))));
        continue;
      case 'd':
      case 'x':
      case 'y':
        // Signed and unsigned letters write the same 32 bits; the difference matters only when
        // they are read back.
        w.Fixed32(static_cast<uint32_t>(ArgInteger(L, arg++, c)));
        continue;
      case 'q':
      case 'X':
      case 'Y':
        w.Fixed64(ArgInteger(L, arg++, c));
        continue;
      case 'b':
        // Follows Lua truth: nil, false or an absent argument writes 0, and anything else, even
        // the number 0, writes 1.
        w.Varint(lua_toboolean(L, arg++) ? 1 : 0);
        continue;
      case 'f': {
        const float f = static_cast<float>(ArgNumber(L, arg++, c));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        w.Fixed32(bits);
        continue;
      }
      case 'F': {
        const double d = ArgNumber(L, arg++, c);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        w.Fixed64(bits);
        continue;
      }
      case 's':
      case 't':  // string
      case 'S':  // message
        w.Bytes(ArgBytes(L, arg++));
        continue;
      case 'c':
        // Unlike the letters above, 'c' writes no length, so whoever unpacks it must supply the
        // byte count.
        w.Raw(ArgBytes(L, arg++));
        continue;
      default:
        Throw("invalid formater: '%c'", c);
    }
  }
  if (!open.empty()) Throw("unmatch '(' in format");
}

// Returns how many values were pushed. `data` is the base that the offsets in `v` count from. When
// a read fails, v.pos stays at that item, though earlier letters have already moved it.
int UnpackFormat(lua_State* L, const char* data, View& v, std::string_view fmt, int arg, Int64Mode mode) {
  int pushed = 0;
  for (char c : fmt) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    // A letter pushes at most one value, but a long format can outgrow the default Lua stack, so
    // room is ensured as it goes.
    if (!lua_checkstack(L, 2)) Throw("too many results to unpack");
    // Error messages count bytes from 1, starting at `data` and not at the view's start.
    const size_t offset = v.pos + 1;
    // base + by - 1 (for '*') or base + by (for '+'), clamped to the view; an offset so far
    // out that the sum leaves the 64-bit range is refused.
    auto move = [&](size_t base, int64_t by, int64_t adjust) {
      int64_t p = 0;
      if (__builtin_add_overflow(static_cast<int64_t>(base), by, &p) || __builtin_add_overflow(p, adjust, &p))
        Throw("position out of range for '%c'", c);
      const auto lo = static_cast<int64_t>(v.start), hi = static_cast<int64_t>(v.end);
      v.pos = static_cast<size_t>(p < lo ? lo : p > hi ? hi : p);
    };
    switch (c) {
      case '@':
        // Relative to the view and 1-based, so passing the result to '*' later returns to the same
        // byte.
        lua_pushnumber(L, static_cast<lua_Number>(v.pos - v.start + 1));
        ++pushed;
        continue;
      case '*':
        // In a view that starts at 0, the argument 3 gives 0 + 3 - 1 = 2, the third byte.
        move(v.start, static_cast<int64_t>(ArgInteger(L, arg++, c)), -1);
        continue;
      case '+':
        // From position 2 in a view starting at 0, a step of -5 gives -3, which is clamped to 0.
        move(v.pos, static_cast<int64_t>(ArgInteger(L, arg++, c)), 0);
        continue;
      default:
        break;
    }
    // strchr also matches the terminating zero of its string, so a NUL byte in the format needs
    // its own test.
    if (!std::strchr("vdqstScbfFijuxyIJUXY", c) || c == '\0') Throw("invalid formater: '%c'", c);
    if (v.pos >= v.end) {
      // At the end of the view a letter gives nil instead of an error. 'c' must still use up its
      // count here, or later letters would read the wrong arguments.
      if (c == 'c') ++arg;
      lua_pushnil(L);
      ++pushed;
      continue;
    }
    // The reader covers just the rest of the view, so a value that runs past v.end fails to read
    // even if `data` goes on.
    Reader r(data + v.pos, v.end - v.pos);
    uint64_t u = 0;
    uint32_t u32 = 0;
    std::string_view s;
    switch (c) {
      case 'v':
      case 'b':
      case 'i':
      case 'j':
      case 'u':
      case 'I':
      case 'J':
      case 'U':
        if (!r.Varint(u)) Throw("invalid varint value at offset %zu", offset);
        break;
      case 'd':
      case 'f':
      case 'x':
      case 'y':
        if (!r.Fixed32(u32)) Throw("invalid fixed32 value at offset %zu", offset);
        u = u32;
        break;
      case 'q':
      case 'F':
      case 'X':
      case 'Y':
        if (!r.Fixed64(u)) Throw("invalid fixed64 value at offset %zu", offset);
        break;
      case 's':
      case 't':
      case 'S':
        if (!r.Bytes(s)) Throw("invalid bytes value at offset %zu", offset);
        break;
      case 'c': {
        const uint64_t n = ArgInteger(L, arg++, c);
        // The count is compared in 64 bits before the cast, which could otherwise cut it down
        // where size_t is narrower.
        if (n > r.remaining() || !r.Raw(static_cast<size_t>(n), s))
          Throw("invalid sub string at offset %zu", offset);
        break;
      }
    }
    v.pos += r.pos();
    switch (c) {
      case 'v':
      case 'I':
      case 'q':
      case 'Y':
        // The signed flag shows in the text modes: 64 one bits give the number -1 here, but
        // "#18446744073709551615" for 'U' in kString mode.
        PushInt64(L, u, false, mode);
        break;
      case 'U':
      case 'X':
        PushInt64(L, u, true, mode);
        break;
      case 'J':
        PushInt64(L, static_cast<uint64_t>(UnZigZag64(u)), false, mode);
        break;
      case 'i':
        // Keeping the low 32 bits undoes the sign extension of packing, so the ten-byte form of -1
        // comes back as -1.
        lua_pushnumber(L, static_cast<int32_t>(u));
        break;
      case 'j':
        lua_pushnumber(L, UnZigZag32(static_cast<uint32_t>(u)));
        break;
      case 'u':
      case 'd':
      case 'x':
        lua_pushnumber(L, static_cast<uint32_t>(u));
        break;
      case 'y':
        lua_pushnumber(L, static_cast<int32_t>(u));
        break;
      case 'b':
        lua_pushboolean(L, u != 0);
        break;
      case 'f': {
        float f;
        std::memcpy(&f, &u32, 4);
        lua_pushnumber(L, f);
        break;
      }
      case 'F': {
        double d;
        std::memcpy(&d, &u, 8);
        lua_pushnumber(L, d);
        break;
      }
      default:
        lua_pushlstring(L, s.data(), s.size());  // 's', 't', 'S', 'c'
    }
    ++pushed;
  }
  return pushed;
}

// The length of the argument picks the direction: "int32" gives "i", and "i" gives "int32". An
// unknown letter gives "!", while an unknown longer name gives nullptr, which callers must check
// for.
const char* TypeFormat(std::string_view type) {
  struct Entry {
    const char* type;
    const char* fmt;
  };
  // Type names to format letters (a single letter gives its type name back), then wire types.
  static constexpr Entry kTypes[] = {
      {"double", "F"},   {"float", "f"},   {"int64", "I"},  {"uint64", "U"}, {"int32", "i"},
      {"fixed64", "X"},  {"fixed32", "x"}, {"bool", "b"},   {"string", "t"}, {"group", "g"},
      {"message", "S"},  {"bytes", "s"},   {"uint32", "u"}, {"enum", "v"},   {"sfixed32", "y"},
      {"sfixed64", "Y"}, {"sint32", "j"},  {"sint64", "J"},
  };
  static constexpr Entry kWires[] = {
      {"varint", "v"}, {"64bit", "q"}, {"gstart", "!"}, {"gend", "!"}, {"32bit", "d"}};
  // Only kTypes is searched for single letters, so the wire letters 'q' and 'd' give "!".
  if (type.size() == 1) {
    for (const Entry& e : kTypes)
      if (e.fmt[0] == type[0]) return e.type;
    return "!";
  }
  for (const Entry& e : kTypes)
    if (type == e.type) return e.fmt;
  for (const Entry& e : kWires)
    if (type == e.type) return e.fmt;
  return nullptr;
}

}  // namespace bind::pb
