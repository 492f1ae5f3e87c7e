/*
 * Converts Lua tables to sproto bytes and back, guided by a Type and its Fields. Encoding walks
 * the schema's fields and looks each up in the table; decoding walks the fields found in the bytes
 * and stores the ones the schema knows. Both recurse through arrays and nested structs with a
 * depth count, and both take field names from a registry cache indexed by type id, which
 * ForgetNames clears. Failures travel as C++ exceptions, and Encode and Decode add the type name
 * to the message on the way out.
 */
#include "bind/modules/sproto/lua_codec.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bind/modules/sproto/wire.h"

namespace sproto {

namespace {

// 2^63, which a double holds exactly; the largest int64_t, one less, would round up to it.
constexpr double kTwo63 = 9223372036854775808.0;

// A wrong value somewhere below the top table: the path grows as the error climbs out.
class ValueError : public WireError {
 public:
  // The base is built first and copies both strings into the message, so moving them into the
  // members afterwards is fine.
  ValueError(std::string path, std::string reason)
      : WireError(path + " " + reason), path_(std::move(path)), reason_(std::move(reason)) {}
  // Each level puts its own step in front: "[3]" under ".items" becomes ".items[3]", with the
  // reason unchanged.
  ValueError Under(const std::string& prefix) const { return ValueError(prefix + path_, reason_); }

 private:
  std::string path_, reason_;
};

// Reserves slots for one struct level, with its array and map-entry temporaries. EncodeStruct and
// DecodeStruct call it on every level because their Lua values stay on the stack while they
// recurse.
void Room(lua_State* L) {
  if (!lua_checkstack(L, 8)) throw WireError("out of Lua stack");
}

void PushName(lua_State* L, const Field& f) { lua_pushlstring(L, f.name.data(), f.name.size()); }

// Field names are interned Lua strings kept per type in a registry table, so that a message
// costs an array read per field instead of hashing and comparing each name again.
char names_key;

// Leaves the cache table on top, creating it on first use. The address of names_key is the
// registry key, so it cannot collide with another module's string or number key.
void PushNameCache(lua_State* L) {
  lua_pushlightuserdata(L, &names_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &names_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
}

// Pushes the table whose k-th entry is the name of type.fields[k - 1]; returns its index.
int PushNames(lua_State* L, const Type& type) {
  // The cache is looked up by type.id alone, so two live types in one Lua state must not share an
  // id.
  PushNameCache(L);
  lua_pushnumber(L, lua_Number(type.id));
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_createtable(L, int(type.fields.size()), 0);
    for (size_t k = 0; k < type.fields.size(); ++k) {
      PushName(L, type.fields[k]);
      lua_rawseti(L, -2, int(k) + 1);
    }
    lua_pushnumber(L, lua_Number(type.id));
    lua_pushvalue(L, -2);
    // The stack is cache, names, id, names, so -4 is the cache; one reference to the new table
    // stays behind for the caller.
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
  return lua_gettop(L);
}

// f must be an element of type.fields itself, not a copy, because its address gives its position:
// the third field is at offset 2 and reads slot 3.
void PushFieldName(lua_State* L, int names, const Type& type, const Field& f) {
  lua_rawgeti(L, names, int(&f - type.fields.data()) + 1);
}

[[noreturn]] void WrongKind(lua_State* L, int idx, const char* expected) {
  throw ValueError("", fmt::format("is not {} (got {})", expected, luaL_typename(L, idx)));
}

int64_t IntegerValue(lua_State* L, int idx, const Field& f) {
  // Tests the actual type, so a numeric string such as "12" is refused here, although StringValue
  // accepts numbers.
  if (lua_type(L, idx) != LUA_TNUMBER) WrongKind(L, idx, "an integer");
  double d = lua_tonumber(L, idx);
  // Decimals travel as scaled integers. Rounding absorbs binary error: with a scale of 100, 0.29
  // multiplies to just under 29 and becomes 29.
  if (f.decimals) d = std::round(d * f.scale);
  // Must come before the cast, which is undefined outside the range. The negated test also rejects
  // NaN, for which both comparisons are false.
  if (!(d >= -kTwo63 && d < kTwo63)) throw ValueError("", "is out of the 64-bit integer range");
  int64_t v = int64_t(d);
  // The cast drops any fraction, so 1.5 comes back as 1 and differs.
  if (double(v) != d) throw ValueError("", "is not an integer");
  return v;
}

double DoubleValue(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TNUMBER) WrongKind(L, idx, "a number");
  return lua_tonumber(L, idx);
}

bool BooleanValue(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TBOOLEAN) WrongKind(L, idx, "a boolean");
  return lua_toboolean(L, idx) != 0;
}

std::string_view StringValue(lua_State* L, int idx) {
  // Numbers are taken as their text, as Lua's own string functions do.
  if (!lua_isstring(L, idx)) WrongKind(L, idx, "a string");
  size_t size = 0;
  // For a number this converts the stack slot itself to a string. The view points into Lua's
  // memory, so the value must stay on the stack until the bytes are copied.
  const char* s = lua_tolstring(L, idx, &size);
  return {s, size};
}

void AppendBytes(std::string& out, std::string_view s) {
  if (s.size() > 0xffffffffu) throw ValueError("", "is longer than 4 GiB");
  AppendU32(out, uint32_t(s.size()));
  out.append(s);
}

uint64_t DoubleBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

void EncodeStruct(lua_State* L, int idx, const Type& type, std::string& out, int depth);

// Writes one element of an array (a struct into its own length-prefixed entry).
void EncodeEntry(lua_State* L, int idx, const Field& f, std::string& out, int depth) {
  if (f.kind == Kind::String) {
    AppendBytes(out, StringValue(L, idx));
  } else {
    if (lua_type(L, idx) != LUA_TTABLE) WrongKind(L, idx, "a table");
    // The struct's size is known only after it is written, so four zero bytes hold its place. They
    // are patched by offset, not by pointer, since out may reallocate meanwhile; a size of 300 is
    // stored as 2C 01 00 00.
    size_t at = out.size();
    AppendU32(out, 0);
    EncodeStruct(L, idx, *f.type, out, depth + 1);
    uint32_t size = uint32_t(out.size() - at - 4);
    for (int i = 0; i < 4; ++i) out[at + i] = char((size >> (8 * i)) & 0xff);
  }
}

// A two-field map entry {key = k, value = v}, built from the pair at -2 (key) and -1 (value).
void EncodeMapEntry(lua_State* L, const Field& f, std::string& out, int depth) {
  // Builds a temporary table in the shape of the entry struct, so a plain pair goes through the
  // same EncodeEntry path as any other struct.
  int top = lua_gettop(L);
  lua_createtable(L, 0, 2);
  PushName(L, *f.key);
  lua_pushvalue(L, top - 1);
  lua_rawset(L, -3);
  PushName(L, *f.value);
  lua_pushvalue(L, top);
  lua_rawset(L, -3);
  EncodeEntry(L, top + 1, f, out, depth);
  // Drops the temporary and puts the pair back on top, as the lua_next loop in EncodeArray
  // expects.
  lua_settop(L, top);
}

void EncodeArray(lua_State* L, int idx, const Field& f, std::string& data, int depth) {
  if (lua_type(L, idx) != LUA_TTABLE) WrongKind(L, idx, "a table (array)");
  // Keyed arrays are Lua maps, so entries come out in lua_next order, which is unspecified. With a
  // value field each pair becomes an entry; without one the value is itself the whole struct and
  // the table key is not written.
  if (f.key) {
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      try {
        if (f.value)
          EncodeMapEntry(L, f, data, depth);
        else
          EncodeEntry(L, lua_gettop(L), f, data, depth);
      } catch (const ValueError& e) {
        lua_pushvalue(L, -2);
        std::string key = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -2);
        throw e.Under("[" + key + "]");
      }
      // Removes the value only; lua_next needs the key to find the next pair.
      lua_pop(L, 1);
    }
    return;
  }
  // The element width precedes the elements and depends on all of them, so integers are collected
  // first and written after the loop.
  std::vector<int64_t> integers;
  bool wide = false;
  if (f.kind == Kind::Double) data.push_back(8);
  size_t mark = data.size();
  for (int i = 1;; ++i) {
    lua_rawgeti(L, idx, i);
    // The first nil ends the array, so elements after a hole are not encoded.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    try {
      switch (f.kind) {
        case Kind::Integer: {
          int64_t v = IntegerValue(L, -1, f);
          // 2147483648 wraps to a negative number as int32_t and no longer matches, and one such
          // element makes the whole array 8 bytes wide.
          wide = wide || v != int64_t(int32_t(v));
          integers.push_back(v);
          break;
        }
        case Kind::Boolean:
          data.push_back(BooleanValue(L, -1) ? 1 : 0);
          break;
        case Kind::Double:
          AppendU64(data, DoubleBits(DoubleValue(L, -1)));
          break;
        default:
          // Strings and structs carry their own length prefixes. The index is absolute because
          // encoding a struct pushes more values.
          EncodeEntry(L, lua_gettop(L), f, data, depth);
          break;
      }
    } catch (const ValueError& e) {
      throw e.Under(fmt::format("[{}]", i));
    }
    lua_pop(L, 1);
  }
  // An empty array of doubles has no width byte either.
  if (f.kind == Kind::Double && data.size() == mark) data.pop_back();
  // An empty integer array writes nothing at all, while {1, 2} writes the width byte 4 and then
  // eight bytes.
  if (f.kind == Kind::Integer && !integers.empty()) {
    data.push_back(wide ? 8 : 4);
    for (int64_t v : integers) {
      if (wide)
        AppendU64(data, uint64_t(v));
      else
        AppendU32(data, uint32_t(v));
    }
  }
}

// idx must be an absolute index of a table, since the pushes below would shift a relative one.
// Fields are read raw, without metamethods. The depth test stops a table that contains itself from
// recursing without end.
void EncodeStruct(lua_State* L, int idx, const Type& type, std::string& out, int depth) {
  if (depth > kMaxDepth) throw ValueError("", fmt::format("nests deeper than {} levels", kMaxDepth));
  Room(L);
  int names = PushNames(L, type);
  StructWriter w;
  for (const Field& f : type.fields) {
    PushFieldName(L, names, type, f);
    lua_rawget(L, idx);
    // A nil field is left out of the message altogether.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    int v = lua_gettop(L);
    try {
      if (f.array) {
        // The child writes straight into the buffer that BeginData returns, and each BeginData is
        // closed by EndData before the next field starts.
        EncodeArray(L, v, f, w.BeginData(f.tag), depth);
        w.EndData();
      } else {
        switch (f.kind) {
          case Kind::Integer: {
            int64_t n = IntegerValue(L, v, f);
            // Picks the smallest form: small non-negative values go inline, others that fit
            // int32_t take 4 bytes, the rest 8. Negatives are never inline, so -1 is stored as FF
            // FF FF FF.
            if (n >= 0 && n <= kMaxInline) {
              w.Inline(f.tag, n);
            } else if (n == int64_t(int32_t(n))) {
              AppendU32(w.BeginData(f.tag), uint32_t(n));
              w.EndData();
            } else {
              AppendU64(w.BeginData(f.tag), uint64_t(n));
              w.EndData();
            }
            break;
          }
          case Kind::Boolean:
            w.Inline(f.tag, BooleanValue(L, v) ? 1 : 0);
            break;
          case Kind::Double:
            AppendU64(w.BeginData(f.tag), DoubleBits(DoubleValue(L, v)));
            w.EndData();
            break;
          case Kind::String: {
            std::string_view s = StringValue(L, v);
            // A lone string goes in without the length prefix that AppendBytes gives to array
            // entries.
            w.BeginData(f.tag).append(s);
            w.EndData();
            break;
          }
          case Kind::Struct: {
            if (lua_type(L, v) != LUA_TTABLE) WrongKind(L, v, "a table");
            std::string& data = w.BeginData(f.tag);
            EncodeStruct(L, v, *f.type, data, depth + 1);
            w.EndData();
            break;
          }
        }
      }
    } catch (const ValueError& e) {
      throw e.Under("." + f.name);
    }
    lua_pop(L, 1);
  }
  // Drops the names table, so a successful call leaves the stack as it found it.
  lua_pop(L, 1);
  w.Finish(out);
}

size_t DecodeStruct(lua_State* L, std::string_view bytes, const Type& type, int idx, int depth);

void NeedData(const StructReader::Field& in) {
  if (in.inline_value) throw WireError("an inline value where data was expected");
}

// Leaves the new table on top, even if no field was recognised.
void PushStruct(lua_State* L, std::string_view bytes, const Type& type, int depth) {
  // Sized for every field at once: growing a table field by field rehashes it several times.
  lua_createtable(L, 0, int(type.fields.size()));
  DecodeStruct(L, bytes, type, lua_gettop(L), depth + 1);
}

double ReadDouble(const char* p) {
  // Joins two 32-bit words, low word first, matching the order in which DoubleBits are appended.
  uint64_t bits = uint64_t(ReadU32(reinterpret_cast<const uint8_t*>(p))) |
                  (uint64_t(ReadU32(reinterpret_cast<const uint8_t*>(p + 4))) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void PushInteger(lua_State* L, int64_t v, const Field& f) {
  // Undoes the scaling in IntegerValue: 1234 with a scale of 100 becomes 12.34.
  if (f.decimals)
    lua_pushnumber(L, double(v) / f.scale);
  else
    lua_pushnumber(L, lua_Number(v));
}

void PushArray(lua_State* L, std::string_view data, const Field& f, int depth) {
  int count = 0;
  // Only a size hint for the new table: 9 bytes with width 4 hold (9 - 1) / 4 = 2 elements. A zero
  // width byte is skipped here to avoid dividing by it, and is rejected below.
  if ((f.kind == Kind::Integer || f.kind == Kind::Double) && !data.empty() && uint8_t(data[0]))
    count = int((data.size() - 1) / uint8_t(data[0]));
  else if (f.kind == Kind::Boolean)
    count = int(data.size());
  lua_createtable(L, f.key ? 0 : count, f.key ? count : 0);
  int t = lua_gettop(L);
  int n = 0;
  switch (f.kind) {
    case Kind::Integer:
    case Kind::Double: {
      if (data.empty()) break;
      size_t width = uint8_t(data[0]);
      if ((width != 4 && width != 8) || (f.kind == Kind::Double && width != 8))
        throw WireError(fmt::format("array '{}' has elements of {} bytes", f.name, width));
      // Whole elements only, so every read in the loop stays inside data.
      if ((data.size() - 1) % width) throw WireError(fmt::format("array '{}' is cut short", f.name));
      for (size_t at = 1; at < data.size(); at += width) {
        const char* p = data.data() + at;
        if (f.kind == Kind::Double) {
          lua_pushnumber(L, ReadDouble(p));
        } else {
          // Wraps the slice as a data field so that array elements and single integers share
          // IntegerOf.
          StructReader::Field as_field;
          as_field.data = std::string_view(p, width);
          PushInteger(L, IntegerOf(as_field), f);
        }
        lua_rawseti(L, t, ++n);
      }
      break;
    }
    case Kind::Boolean:
      for (char c : data) {
        lua_pushboolean(L, c != 0);
        lua_rawseti(L, t, ++n);
      }
      break;
    case Kind::String:
      ForEachEntry(data, [&](std::string_view e) {
        lua_pushlstring(L, e.data(), e.size());
        lua_rawseti(L, t, ++n);
      });
      break;
    case Kind::Struct:
      ForEachEntry(data, [&](std::string_view e) {
        PushStruct(L, e, *f.type, depth);
        // Without a key the entry itself becomes the next element; with one, the entry stays on
        // the stack while its key is looked up.
        if (!f.key) {
          lua_rawseti(L, t, ++n);
          return;
        }
        PushName(L, *f.key);
        lua_rawget(L, -2);
        // Checked here because Lua raises its own error when a table is assigned a nil key.
        if (lua_isnil(L, -1))
          throw WireError(fmt::format("an entry of '{}' lacks its key '{}'", f.name, f.key->name));
        if (f.value) {
          PushName(L, *f.value);
          // The stack is entry, key, name, so -3 is the entry. The result is the value to store
          // under the key.
          lua_rawget(L, -3);
        } else {
          lua_pushvalue(L, -2);
        }
        // A repeated key replaces the earlier entry. The pop below then removes the decoded entry.
        lua_rawset(L, t);
        lua_pop(L, 1);
      });
      break;
  }
}

// Fills the table at idx, which must be an absolute index, and returns how many bytes the reader
// consumed. Fields absent from the bytes are not touched, so existing contents of the table
// survive.
size_t DecodeStruct(lua_State* L, std::string_view bytes, const Type& type, int idx, int depth) {
  if (depth > kMaxDepth) throw WireError(fmt::format("the message nests deeper than {} levels", kMaxDepth));
  Room(L);
  int names = PushNames(L, type);
  StructReader r(bytes);
  StructReader::Field in;
  while (r.Next(in)) {
    const Field* f = type.Find(in.tag);
    if (!f) continue;  // a field of a newer schema
    // The name goes first and each branch pushes exactly one value above it, which is the pair the
    // lua_rawset after the branches takes.
    PushFieldName(L, names, type, *f);
    if (f->array) {
      NeedData(in);
      PushArray(L, in.data, *f, depth);
    } else {
      switch (f->kind) {
        case Kind::Integer:
          PushInteger(L, IntegerOf(in), *f);
          break;
        case Kind::Boolean:
          if (!in.inline_value) throw WireError(fmt::format("boolean '{}' is not inline", f->name));
          lua_pushboolean(L, in.value != 0);
          break;
        case Kind::Double:
          NeedData(in);
          // ReadDouble takes 8 bytes without checking, so the size is settled first.
          if (in.data.size() != 8) throw WireError(fmt::format("double '{}' is not 8 bytes", f->name));
          lua_pushnumber(L, ReadDouble(in.data.data()));
          break;
        case Kind::String:
          NeedData(in);
          lua_pushlstring(L, in.data.data(), in.data.size());
          break;
        case Kind::Struct:
          NeedData(in);
          PushStruct(L, in.data, *f->type, depth);
          break;
      }
    }
    lua_rawset(L, idx);
  }
  lua_pop(L, 1);
  return r.consumed();
}

}  // namespace

std::string Encode(lua_State* L, int index, const Type& type) {
  std::string out;
  int top = lua_gettop(L);
  try {
    EncodeStruct(L, index, type, out, 0);
  } catch (const ValueError& e) {
    // The throw may come from many levels down with values still pushed, so the saved top is
    // restored. The message then reads like "encode T: .items[3] is not an integer (got string)".
    lua_settop(L, top);
    throw WireError(fmt::format("encode {}: {}", type.name, e.what()));
  }
  return out;
}

// Returns the number of bytes consumed. After a failure the stack is restored, but fields stored
// before the error remain in the caller's table.
size_t Decode(lua_State* L, std::string_view bytes, const Type& type, int index) {
  int top = lua_gettop(L);
  try {
    return DecodeStruct(L, bytes, type, index, 0);
  } catch (const WireError& e) {
    lua_settop(L, top);
    throw WireError(fmt::format("decode {}: {}", type.name, e.what()));
  }
}

// Must run before a type id is reused for different fields, or PushNames would keep handing out
// the old names. Assigning nil removes an entry, and the next use of the type builds it again.
void ForgetNames(lua_State* L, const Schema& schema) {
  PushNameCache(L);
  for (const auto& t : schema.types()) {
    lua_pushnumber(L, lua_Number(t->id));
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

// Pushes a new table with a default for each field. A nested struct becomes a stub holding only
// its type name under "__type", so a type that refers to itself does not expand forever.
void PushDefault(lua_State* L, const Type& type) {
  lua_createtable(L, 0, int(type.fields.size()));
  for (const Field& f : type.fields) {
    PushName(L, f);
    if (f.array) {
      lua_newtable(L);
    } else {
      switch (f.kind) {
        case Kind::Integer:
        case Kind::Double:
          lua_pushnumber(L, 0);
          break;
        case Kind::Boolean:
          lua_pushboolean(L, 0);
          break;
        case Kind::String:
          lua_pushliteral(L, "");
          break;
        case Kind::Struct:
          lua_createtable(L, 0, 1);
          lua_pushliteral(L, "__type");
          lua_pushlstring(L, f.type->name.data(), f.type->name.size());
          lua_rawset(L, -3);
          break;
      }
    }
    lua_rawset(L, -3);
  }
}

}  // namespace sproto
