/*
 * Converts Lua values to and from the protobuf wire format, guided by a schema's message and enum
 * types. Encoding walks a type's fields, takes each value from Lua and appends it to a byte
 * buffer; decoding reads tag by tag, fills a table and then adds defaults. Both recurse through
 * nested messages with the Lua stack as working memory: hooks_, array_mt_ and map_mt_ are stack
 * indices which the entry points set up first and clear at the end. Field names and default values
 * are cached as tables in the environment table.
 */
#include "bind/modules/pb/codec.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bind::pb {

namespace {

// Copies the object's bytes, because reading a float through an integer pointer would break C++
// aliasing rules. Both types must have the same size.
template <class To, class From>
To BitCast(From f) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &f, sizeof t);
  return t;
}

// The bytes a C-escaped default text stands for (defaults of bytes fields are written so).
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'a':
        out.push_back('\a');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'v':
        out.push_back('\v');
        break;
      case 'x': {
        int v = 0, n = 0;
        // At most two hex digits belong to the escape: "\x41" gives 4 * 16 + 1 = 65, 'A', and a
        // third digit would be plain text.
        while (n < 2 && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
          const char h = s[++i];
          // Setting bit 0x20 turns an upper-case hex letter into lower case, so 'B' and 'b' both
          // give 11.
          v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          ++n;
        }
        out.push_back(static_cast<char>(v));
        break;
      }
      default:
        // An octal escape takes one to three digits: "\101" gives (1 * 8 + 0) * 8 + 1 = 65, 'A'.
        // Other characters after the backslash, such as a quote or a second backslash, stand for
        // themselves.
        if (c >= '0' && c <= '7') {
          int v = c - '0', n = 1;
          while (n < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') {
            v = v * 8 + (s[++i] - '0');
            ++n;
          }
          out.push_back(static_cast<char>(v));
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

// True for kinds that can be converted without looking up another type. Enums are excluded because
// their names and hooks need the enum's type.
bool IsScalar(Kind k) {
  return k != Kind::kMessage && k != Kind::kEnum && k != Kind::kUnknown && k != Kind::kGroup;
}

// Lists the kinds that are not integers, so enums count as integers here, and so would a kind
// added later unless it is listed.
bool IsInteger(Kind k) {
  switch (k) {
    case Kind::kDouble:
    case Kind::kFloat:
    case Kind::kBool:
    case Kind::kString:
    case Kind::kBytes:
    case Kind::kMessage:
    case Kind::kGroup:
    case Kind::kUnknown:
      return false;
    default:
      return true;
  }
}

// The wire bits of an integer of kind `k` (enums are int32).
uint64_t FromInteger(Kind k, uint64_t v) {
  // Keeps the low 32 bits, so a larger number wraps: 2^32 + 5 becomes 5.
  const auto i32 = static_cast<int32_t>(v);
  switch (k) {
    case Kind::kInt32:
    case Kind::kEnum:
      // Sign extension to 64 bits is what the wire format asks of negative int32 and enum values;
      // -1 therefore takes a ten-byte varint.
      return static_cast<uint64_t>(static_cast<int64_t>(i32));
    case Kind::kUint32:
    case Kind::kFixed32:
    case Kind::kSfixed32:
      return static_cast<uint32_t>(v);
    case Kind::kSint32:
      // ZigZag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3.
      return ZigZag32(i32);
    case Kind::kSint64:
      return ZigZag64(static_cast<int64_t>(v));
    default:
      return v;  // int64, uint64, fixed64, sfixed64
  }
}

// How many values a packed field at `r` holds (0 when it is not one), to size its list.
int PackedCount(Kind k, const Reader& r) {
  if (!KindPackable(k)) return 0;
  // Works on a copy, so the caller's reader does not move. A length that cannot be read gives 0
  // here; the error is raised when the caller reads the field itself.
  Reader peek = r;
  std::string_view bytes;
  if (!peek.Bytes(bytes)) return 0;
  switch (KindWireType(k)) {
    case kWireFixed32:
      return static_cast<int>(bytes.size() / 4);
    case kWireFixed64:
      return static_cast<int>(bytes.size() / 8);
    default: {
      int n = 0;
      // The last byte of a varint has its high bit clear, so counting such bytes counts values: 01
      // AC 02 has two of them and holds 1 and 300.
      for (char c : bytes) n += static_cast<unsigned char>(c) < 0x80;
      return n;
    }
  }
}

}  // namespace

// The index `env` is used while the stack grows and shrinks, so it must be absolute or a
// pseudo-index, not relative to the top.
Codec::Codec(lua_State* l, const Options& opt, const Schema& schema, int env)
    : L(l), opt_(opt), schema_(schema), env_(env) {}

// Pushes the list of the type's field names and returns its stack index; entry i + 1 is the name
// of t.fields[i]. The list is built on first use and kept in the environment table under t.slot,
// which spares making the Lua strings again for each message. PushDefaults uses the negated slot
// in the same table, so a slot of 0 would make the two collide.
int Codec::PushNames(const Type& t) {
  lua_rawgeti(L, env_, t.slot);
  if (lua_istable(L, -1)) return lua_gettop(L);
  lua_pop(L, 1);
  lua_createtable(L, static_cast<int>(t.fields.size()), 0);
  for (size_t i = 0; i < t.fields.size(); ++i) {
    lua_pushlstring(L, t.fields[i].name.data(), t.fields[i].name.size());
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  lua_pushvalue(L, -1);
  lua_rawseti(L, env_, t.slot);
  return lua_gettop(L);
}

// Settles what a field really is by looking up its named type. A field of unknown kind that
// carries a type name is looked up too, so its type may be loaded later than the field. `sub` is
// set only for messages and enums; kUnknown comes back when the type cannot be found, and callers
// rely on this to tell when `sub` may be dereferenced.
Kind Codec::ResolveKind(const Field& f, const Type*& sub) const {
  sub = nullptr;
  if (f.kind == Kind::kMessage || f.kind == Kind::kEnum ||
      (f.kind == Kind::kUnknown && !f.type_name.empty())) {
    sub = schema_.Resolve(f);
    if (!sub) return Kind::kUnknown;
    return sub->is_enum ? Kind::kEnum : Kind::kMessage;
  }
  return f.kind;
}

// With hooks on, pushes what the type's hook makes of the value at `idx` and returns its
// index; otherwise returns `idx`. The caller restores the stack top.
int Codec::Hooked(const Type& t, int idx) {
  if (!hooks_) return idx;
  // The lookup is raw and by full type name, so a type without a function in the hook table keeps
  // its value.
  lua_pushlstring(L, t.name.data(), t.name.size());
  lua_rawget(L, hooks_);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return idx;
  }
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  // A hook that returns nil leaves the original value in use, for example one that changes the
  // table in place.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return idx;
  }
  return lua_gettop(L);
}

// ---- encoding ----

void Codec::Encode(const Type& t, int idx, ByteBuffer& out) {
  // `idx` must be an absolute index, because the hook table is pushed before it is used.
  const int top = lua_gettop(L);
  if (opt_.encode_hooks) {
    lua_getfield(L, env_, "enchook");
    hooks_ = lua_gettop(L);
  }
  idx = Hooked(t, idx);
  if (!lua_istable(L, idx))
    Throw("table expected for type '%s', got %s", t.name.c_str(), luaL_typename(L, idx));
  EncodeMessage(t, idx, out, 0);
  lua_settop(L, top);
  hooks_ = 0;
}

// Encodes values that lie side by side on the stack, the one at `first` + i for t.fields[i],
// instead of the entries of a table. Values beyond the number of fields are ignored, and nil means
// the field is absent.
void Codec::EncodeFields(const Type& t, int first, int count, ByteBuffer& out) {
  const int top = lua_gettop(L);
  if (opt_.encode_hooks) {
    lua_getfield(L, env_, "enchook");
    hooks_ = lua_gettop(L);
  }
  const int n = std::min(count, static_cast<int>(t.fields.size()));
  for (int i = 0; i < n; ++i) {
    const int type = lua_type(L, first + i);
    if (type == LUA_TNIL) continue;
    try {
      EncodeField(t.fields[i], first + i, type, out, 0);
    } catch (const CodecError& e) {
      // Wraps the field's error with the position of the argument: with `first` 2, a bad value for
      // the second field is reported as #3.
      Throw("bad argument #%d to 'pack' (%s)", first + i, e.what());
    }
  }
  lua_settop(L, top);
  hooks_ = 0;
}

// Appends the fields in the type's order, without a tag or length of its own; EncodeSingle adds
// those around nested messages. The stack is left as it was found.
void Codec::EncodeMessage(const Type& t, int idx, ByteBuffer& out, int depth) {
  // The limit also ends the recursion for a Lua table that contains itself.
  if (depth >= kMaxNesting)
    Throw("message nesting too deep (more than %d levels) in type '%s'", kMaxNesting, t.name.c_str());
  if (!lua_checkstack(L, 16)) Throw("Lua stack exhausted while encoding '%s'", t.name.c_str());
  const int names = PushNames(t);
  const size_t n = t.fields.size();
  for (size_t i = 0; i < n; ++i) {
    lua_rawgeti(L, names, static_cast<int>(i + 1));
    // A raw read ignores metatables, so defaults that a decoded message shows through __index are
    // not taken for set fields and written out.
    lua_rawget(L, idx);
    const int type = lua_type(L, -1);
    const Field& f = t.fields[i];
    // Plain numbers in integer fields skip the general path. With hooks on, enums must not, since
    // their hook has to see the value first.
    if (type == LUA_TNUMBER && !f.repeated && IsInteger(f.kind) && !(hooks_ && f.kind == Kind::kEnum) &&
        FastInteger(f, lua_tonumber(L, -1), out)) {
      lua_settop(L, names);
      continue;
    }
    // The value sits right above the names table, at names + 1, and the reset after it drops
    // whatever encoding left there.
    if (type != LUA_TNIL) EncodeField(f, names + 1, type, out, depth);
    lua_settop(L, names);
  }
  lua_pop(L, 1);
}

// Chooses the encoding for one non-nil value: single, map, packed list or unpacked list. `idx`
// must be absolute, as list items are pushed while it is in use.
void Codec::EncodeField(const Field& f, int idx, int type, ByteBuffer& out, int depth) {
  if (!f.repeated && IsScalar(f.kind)) {  // the common case, kept short
    Scalar s;
    ToScalar(f, f.kind, nullptr, idx, type, s);
    // A zero or empty value is written only if the field tracks presence or the options ask for
    // defaults.
    WriteScalar(f, f.kind, s, out, f.explicit_presence || opt_.encode_defaults);
    return;
  }
  const Type* sub;
  const Kind k = ResolveKind(f, sub);
  if (k == Kind::kUnknown) {
    if (!f.type_name.empty()) return;  // its type is not loaded: the field is left out
    Throw("unknown type <unknown> at field '%s'", f.name.c_str());
  }
  if (k == Kind::kGroup) Throw("group field '%s' cannot be encoded", f.name.c_str());
  if (!f.repeated) {
    EncodeSingle(f, k, sub, idx, out, depth, f.explicit_presence || opt_.encode_defaults);
    return;
  }
  if (type != LUA_TTABLE)
    Throw("table expected at field '%s', got %s", f.name.c_str(), luaL_typename(L, idx));
  if (sub && sub->is_map) {
    EncodeMap(f, *sub, idx, out, depth);
    return;
  }
  const int n = static_cast<int>(lua_objlen(L, idx));
  // An empty list has no wire form here, not even with encode_defaults.
  if (n == 0) return;
  // Each list item is pushed to this slot, and the stack is cut back below it before the next one.
  const int item = lua_gettop(L) + 1;
  if (f.packed) {
    Writer w(out);
    w.Tag(static_cast<uint32_t>(f.number), kWireBytes);
    // The payload's length is not known yet; Open marks the place and Close completes it once the
    // items are written.
    const size_t at = w.Open();
    // Decided once for the whole list: varint integers without a hook can be converted in the
    // loop. Other items, and numbers outside the 64-bit range, go through ToScalar, which reports
    // the errors.
    const bool plain = !(sub && hooks_) && IsInteger(k) && KindWireType(k) == kWireVarint;
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      if (plain && lua_type(L, item) == LUA_TNUMBER) {
        const double d = lua_tonumber(L, item);
        if (d > -9223372036854775808.0 && d < 9223372036854775808.0) {
          w.Varint(FromInteger(k, static_cast<uint64_t>(static_cast<int64_t>(d))));
          lua_settop(L, item - 1);
          continue;
        }
      }
      Scalar s;
      const int at = sub && hooks_ ? Hooked(*sub, item) : item;
      ToScalar(f, k, sub, at, lua_type(L, at), s);
      switch (KindWireType(k)) {
        case kWireFixed32:
          w.Fixed32(static_cast<uint32_t>(s.bits));
          break;
        case kWireFixed64:
          w.Fixed64(s.bits);
          break;
        default:
          w.Varint(s.bits);
      }
      lua_settop(L, item - 1);
    }
    w.Close(at);
    return;
  }
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    // Items are written even when zero; otherwise the list {0, 5} would come back as {5}.
    EncodeSingle(f, k, sub, item, out, depth, true);
    lua_settop(L, item - 1);
  }
}

// Writes an integer field given as a Lua number straight away; false when the number needs the
// general path (out of the 64-bit range, NaN).
bool Codec::FastInteger(const Field& f, double d, ByteBuffer& out) {
  // Casting a double outside the int64 range is undefined in C++, so such values are turned away
  // first. NaN fails both comparisons. The bounds are -2^63 and 2^63, both exact as doubles; -2^63
  // itself takes the general path. Fractions are cut off by the cast, so 3.7 is written as 3.
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  const uint64_t bits = FromInteger(f.kind, static_cast<uint64_t>(static_cast<int64_t>(d)));
  // Returns true although nothing is written: leaving out a zero is the finished result, and false
  // would send the value down the general path.
  if (bits == 0 && !f.explicit_presence && !opt_.encode_defaults) return true;
  const uint32_t wire = KindWireType(f.kind);
  // Enough for the longest field: the tag takes at most 5 bytes (32 + 3 bits at 7 bits each) and a
  // 64-bit varint at most 10. The bytes count as written only after Commit.
  char* p = out.Grow(20);
  size_t n = Writer::PutVarint(p, uint64_t(static_cast<uint32_t>(f.number)) << 3 | wire);
  switch (wire) {
    case kWireFixed32:
      Writer::PutFixed32(p + n, static_cast<uint32_t>(bits));
      n += 4;
      break;
    case kWireFixed64:
      // The low half goes first, as the wire format is little-endian.
      Writer::PutFixed32(p + n, static_cast<uint32_t>(bits));
      Writer::PutFixed32(p + n + 4, static_cast<uint32_t>(bits >> 32));
      n += 8;
      break;
    default:
      n += Writer::PutVarint(p + n, bits);
  }
  out.Commit(n);
  return true;
}

// Writes one value with its own tag, after passing a message or enum through its hook. It serves
// single fields, items of unpacked lists, and the keys and values of maps. `always` concerns only
// scalars: a message is written even when empty, because its presence carries meaning.
void Codec::EncodeSingle(const Field& f, Kind k, const Type* sub, int idx, ByteBuffer& out, int depth,
                         bool always) {
  const int top = lua_gettop(L);
  if (sub && hooks_) idx = Hooked(*sub, idx);
  if (k == Kind::kMessage) {
    if (!lua_istable(L, idx))
      Throw("table expected at field '%s', got %s", f.name.c_str(), luaL_typename(L, idx));
    Writer w(out);
    w.Tag(static_cast<uint32_t>(f.number), kWireBytes);
    const size_t at = w.Open();
    // The nested message goes straight into the same buffer, between Open and Close, so no
    // temporary buffer is needed.
    EncodeMessage(*sub, idx, out, depth + 1);
    w.Close(at);
  } else {
    Scalar s;
    ToScalar(f, k, sub, idx, lua_type(L, idx), s);
    WriteScalar(f, k, s, out, always);
  }
  // Only a hook can leave something extra on the stack, so without hooks there is nothing to
  // restore.
  if (hooks_) lua_settop(L, top);
}

void Codec::WriteScalar(const Field& f, Kind k, const Scalar& s, ByteBuffer& out, bool always) {
  const uint32_t wire = KindWireType(k);
  // The test is on the bits, not the number: -0.0 has its sign bit set and is therefore written,
  // while 0.0 is left out.
  if (!always && (wire == kWireBytes ? s.str.empty() : s.bits == 0)) return;
  Writer w(out);
  w.Tag(static_cast<uint32_t>(f.number), wire);
  switch (wire) {
    case kWireFixed32:
      w.Fixed32(static_cast<uint32_t>(s.bits));
      break;
    case kWireFixed64:
      w.Fixed64(s.bits);
      break;
    case kWireBytes:
      w.Bytes(s.str);
      break;
    default:
      w.Varint(s.bits);
  }
}

// A map travels as a repeated message whose field 1 is the key and field 2 the value. If the type
// of either is not loaded, the whole field is left out. The entries follow the order of lua_next,
// which Lua does not define.
void Codec::EncodeMap(const Field& f, const Type& entry, int idx, ByteBuffer& out, int depth) {
  const Field* kf = entry.FieldByNumber(1);
  const Field* vf = entry.FieldByNumber(2);
  if (!kf || !vf) Throw("map entry type '%s' has no key or value", entry.name.c_str());
  const Type *ksub, *vsub;
  const Kind kk = ResolveKind(*kf, ksub);
  const Kind vk = ResolveKind(*vf, vsub);
  if (kk == Kind::kUnknown || vk == Kind::kUnknown) return;
  Writer w(out);
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    const int top = lua_gettop(L);
    w.Tag(static_cast<uint32_t>(f.number), kWireBytes);
    const size_t at = w.Open();
    // Key and value are written even when zero or empty. lua_next needs the key unchanged;
    // ToScalar asks for text only after checking that the type is string, so a number key is not
    // converted in place.
    EncodeSingle(*kf, kk, ksub, top - 1, out, depth, true);
    EncodeSingle(*vf, vk, vsub, top, out, depth, true);
    w.Close(at);
    lua_pop(L, 1);
  }
}

// Converts the Lua value at `idx` to wire form: numbers, booleans and enums go to s.bits, strings
// and bytes to s.str. s.str points into the Lua string itself, so the value must stay on the stack
// until it has been written. `sub` is needed for enums given by name.
void Codec::ToScalar(const Field& f, Kind k, const Type* sub, int idx, int type, Scalar& s) {
  if (type == LUA_TNUMBER && IsInteger(k)) {
    const double d = lua_tonumber(L, idx);
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0) {
      s.bits = FromInteger(k, static_cast<uint64_t>(static_cast<int64_t>(d)));
      return;
    }
  }
  const char* name = f.name.c_str();
  switch (k) {
    case Kind::kDouble:
    case Kind::kFloat: {
      // lua_isnumber also accepts strings that convert to a number, so "1.5" works for a float
      // field.
      if (!lua_isnumber(L, idx)) Throw("number expected for field '%s', got %s", name, luaL_typename(L, idx));
      const double d = lua_tonumber(L, idx);
      s.bits = k == Kind::kDouble ? BitCast<uint64_t>(d) : BitCast<uint32_t>(static_cast<float>(d));
      return;
    }
    case Kind::kBool:
      s.bits = lua_toboolean(L, idx) ? 1 : 0;
      return;
    case Kind::kString:
    case Kind::kBytes: {
      // Numbers are refused rather than converted to text.
      if (type != LUA_TSTRING) Throw("string expected for field '%s', got %s", name, luaL_typename(L, idx));
      size_t len;
      const char* p = lua_tolstring(L, idx, &len);
      s.str = std::string_view(p, len);
      return;
    }
    case Kind::kEnum:
      if (type == LUA_TSTRING) {
        size_t len;
        const char* p = lua_tolstring(L, idx, &len);
        // Names of the enum come first; other text is accepted only if ReadInt64 can read it as an
        // integer.
        if (const EnumValue* v = sub->ValueByName(std::string_view(p, len))) {
          s.bits = static_cast<uint64_t>(static_cast<int64_t>(v->number));
          return;
        }
        uint64_t n;
        if (ReadInt64(L, idx, n) != IntRead::kOk)
          Throw("can not encode unknown enum '%s' at field '%s'", p, name);
        s.bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(n)));
        return;
      }
      if (type != LUA_TNUMBER)
        Throw("number/string expected at field '%s', got %s", name, luaL_typename(L, idx));
      [[fallthrough]];
    default: {
      uint64_t v = 0;
      switch (ReadInt64(L, idx, v)) {
        case IntRead::kOk:
          break;
        case IntRead::kBadFormat:
          // "#" text is meant as an integer; other text is no number at all.
          if (lua_tostring(L, idx)[0] == '#') Throw("integer format error: '%s'", lua_tostring(L, idx));
          [[fallthrough]];
        case IntRead::kNotNumber:
          Throw("number expected for field '%s', got %s", name, luaL_typename(L, idx));
        case IntRead::kRange:
          Throw("integer value out of range at field '%s'", name);
      }
      s.bits = FromInteger(k, v);
    }
  }
}

// ---- decoding ----

void Codec::BeginDecode(std::string_view data) {
  // Nested messages are views into this same data, so the start is set once, for the outermost
  // message.
  origin_ = data.data();
  if (opt_.hooks) {
    lua_getfield(L, env_, "hook");
    hooks_ = lua_gettop(L);
  }
  lua_getfield(L, env_, "defaults");
  lua_getfield(L, -1, "*array");
  array_mt_ = lua_istable(L, -1) ? lua_gettop(L) : 0;
  lua_getfield(L, -2, "*map");
  map_mt_ = lua_istable(L, -1) ? lua_gettop(L) : 0;
}

// Leaves exactly one value above the old top: the message, or what its hook made of it. A nonzero
// `idx` names a table to decode into; it must be absolute, since BeginDecode pushes before it is
// used.
void Codec::Decode(const Type& t, std::string_view data, int idx) {
  const int top = lua_gettop(L);
  BeginDecode(data);
  if (idx) {
    lua_pushvalue(L, idx);
    // A given table keeps its own metatable.
    if (ModeFor(t) == DefaultsMode::kMetatable && !lua_getmetatable(L, -1)) {
      PushDefaults(t);
      lua_setmetatable(L, -2);
    } else if (ModeFor(t) == DefaultsMode::kMetatable) {
      // lua_getmetatable pushed the table's own metatable; it goes, so that the message is on top
      // again.
      lua_pop(L, 1);
    }
  } else {
    NewMessage(t, 0, true);
  }
  DecodeMessage(t, data, lua_gettop(L), 0, idx != 0);
  FinishValue(t);
  // Moves the result to the first slot above the old top, over a table pushed by BeginDecode, and
  // the next line drops the rest.
  lua_replace(L, top + 1);
  lua_settop(L, top + 1);
  hooks_ = array_mt_ = map_mt_ = 0;
}

// In automatic mode the syntax decides: proto3 messages get copied defaults, others get none.
DefaultsMode Codec::ModeFor(const Type& t) const {
  if (opt_.defaults != DefaultsMode::kAuto) return opt_.defaults;
  return t.proto3 ? DefaultsMode::kCopy : DefaultsMode::kNone;
}

// Copies defaults into the message for single, non-message fields that were not seen in the data.
// Applies in copy mode only. `names` may be 0, in which case the names table is fetched here. With
// `only_missing`, values already in the table are kept, which matters when decoding into a given
// or merged table.
void Codec::FillDefaults(const Type& t, int msg, int names, const SeenFields* seen, bool only_missing) {
  if (ModeFor(t) != DefaultsMode::kCopy) return;
  auto wanted = [&](size_t i) {
    const Field& f = t.fields[i];
    return !f.repeated && f.kind != Kind::kMessage && !(seen && seen->Test(i));
  };
  size_t first = 0;
  while (first < t.fields.size() && !wanted(first)) ++first;
  if (first == t.fields.size()) return;  // the data held every field that has a default
  const int top = lua_gettop(L);
  if (!names) names = PushNames(t);
  PushDefaults(t);
  const int d = lua_gettop(L);
  for (size_t i = first; i < t.fields.size(); ++i) {
    if (!wanted(i)) continue;
    lua_rawgeti(L, names, static_cast<int>(i + 1));
    lua_pushvalue(L, -1);
    lua_rawget(L, d);
    // The field has no default, so it stays absent.
    if (lua_isnil(L, -1)) {
      lua_settop(L, d);
      continue;
    }
    if (only_missing) {
      lua_pushvalue(L, -2);
      lua_rawget(L, msg);
      const bool present = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (present) {
        lua_settop(L, d);
        continue;
      }
    }
    lua_rawset(L, msg);
  }
  lua_settop(L, top);
}

// Pushes a new table for a message of type `t`, with what the options want in it before decoding:
// metatable, empty lists and maps, nested default messages. `decoded_next` tells that
// DecodeMessage follows and will add the scalar defaults itself.
void Codec::NewMessage(const Type& t, int depth, bool decoded_next) {
  // The field count is only a size hint, capped at 64 so that types with many fields do not
  // reserve large tables for few values.
  lua_createtable(L, 0, static_cast<int>(std::min<size_t>(t.fields.size(), 64)));
  const int msg = lua_gettop(L);
  if (ModeFor(t) == DefaultsMode::kMetatable) {
    PushDefaults(t);
    lua_setmetatable(L, msg);
  }
  // Decoding fills in the defaults of what the data leaves out; otherwise they go in now.
  if (!decoded_next) FillDefaults(t, msg, 0, nullptr, false);
  const DefaultsMode mode = ModeFor(t);
  const bool arrays = !unpacking_ && (opt_.decode_default_array || mode == DefaultsMode::kCopy ||
                                      mode == DefaultsMode::kMetatable);
  if (!arrays && !opt_.decode_default_message) return;
  // Holds the types now being filled, outermost first. A message type that contains itself,
  // directly or through others, would otherwise create default messages until the depth limit.
  filling_.push_back(&t);
  for (const Field& f : t.fields) {
    const Type* sub;
    const Kind k = ResolveKind(f, sub);
    if (f.repeated && arrays) {
      lua_pushlstring(L, f.name.data(), f.name.size());
      lua_newtable(L);
      const int mt = sub && sub->is_map ? map_mt_ : array_mt_;
      if (mt) {
        lua_pushvalue(L, mt);
        lua_setmetatable(L, -2);
      }
      // DecodeField finds these empty tables later and adds to them instead of making new ones.
      lua_rawset(L, msg);
    } else if (!f.repeated && k == Kind::kMessage && f.oneof_index < 0 && opt_.decode_default_message &&
               depth + 1 < kMaxNesting &&
               std::find(filling_.begin(), filling_.end(), sub) == filling_.end()) {
      lua_pushlstring(L, f.name.data(), f.name.size());
      NewMessage(*sub, depth + 1, false);
      lua_rawset(L, msg);
    }
  }
  filling_.pop_back();
}

// Replaces the message or enum value on top by what its type's hook makes of it.
void Codec::FinishValue(const Type& t) {
  if (!hooks_) return;
  const int msg = lua_gettop(L);
  const int result = Hooked(t, msg);
  if (result != msg) lua_replace(L, msg);
}

// Reads a length and that many bytes. The result is a view into the input, not a copy.
std::string_view Codec::ReadBytes(Reader& r) {
  const char* at = r.cursor();
  uint64_t len;
  if (!r.Varint(len)) Throw("invalid bytes length: 0 (at offset %zu)", Offset(at));
  std::string_view out;
  // A length beyond the data is replaced by one byte more than is left, which makes Raw fail.
  // Casting it directly could pass where size_t has 32 bits: 2^32 + 5 would become 5.
  if (!r.Raw(len > r.remaining() ? r.remaining() + 1 : static_cast<size_t>(len), out))
    Throw("unfinished bytes (len %llu at offset %zu)", static_cast<unsigned long long>(len),
          Offset(r.cursor()));
  return out;
}

// Throws, so callers go on as if the wire type had been checked.
void Codec::Mismatch(const Field& f, const char* at, Kind k, const Type*, uint32_t wire) {
  const bool unknown = k == Kind::kUnknown;
  Throw("type mismatch for %sfield '%s' at offset %zu, %s expected for type %s, got %s",
        f.repeated ? "repeated " : "", f.name.c_str(), Offset(at),
        unknown ? "<unknown>" : WireTypeName(KindWireType(k)), unknown ? "<unknown>" : KindName(k),
        WireTypeName(wire));
}

// Decodes `data` into the table at `idx`, which must be absolute. The names table and one slot for
// the current list lie above it while the loop runs, and both are gone at the end. Limits on depth
// and stack are checked first, since nesting is controlled by the input.
void Codec::DecodeMessage(const Type& t, std::string_view data, int idx, int depth, bool only_missing) {
  if (depth >= kMaxNesting)
    Throw("message nesting too deep (more than %d levels) at offset %zu", kMaxNesting, Offset(data.data()));
  if (!lua_checkstack(L, 16)) Throw("Lua stack exhausted while decoding '%s'", t.name.c_str());
  const int names = PushNames(t);
  lua_pushnil(L);  // the list or map being filled, see Repeated
  Repeated rep{nullptr, names + 1, 0};
  SeenFields seen(t.fields.size());
  Reader r(data);
  while (!r.done()) {
    uint64_t tag;
    // A tag that does not read ends the message; an unknown field whose value does not read is
    // passed over by its tag alone, as the library reads them.
    if (!r.Varint(tag) || tag > UINT32_MAX) break;
    const auto number = static_cast<uint32_t>(tag >> 3);
    const auto wire = static_cast<uint32_t>(tag & 7);
    const Field* f = number ? t.FieldByNumber(number) : nullptr;
    if (f) {
      // The distance from the start of t.fields is the field's index; this needs FieldByNumber to
      // return pointers into that vector.
      seen.Set(static_cast<size_t>(f - t.fields.data()));
      DecodeField(t, *f, names, idx, r, wire, depth, rep);
    } else {
      (void)r.Skip(static_cast<uint32_t>(tag));
    }
  }
  // Runs after the loop, when it is known which fields the data held.
  FillDefaults(t, idx, names, &seen, only_missing);
  lua_settop(L, names - 1);
}

// Reads one value whose tag has just been read and stores it in the message at `idx`. Depending on
// the field it goes into a map, onto the end of a list, or under the field's name.
void Codec::DecodeField(const Type& t, const Field& f, int names, int idx, Reader& r, uint32_t wire,
                        int depth, Repeated& rep) {
  const Type* sub;
  const Kind k = ResolveKind(f, sub);
  const char* at = r.cursor();
  if (k == Kind::kUnknown && f.type_name.empty()) {
    if (wire > kWireFixed32) Throw("unknown type <unknown> (%d)", static_cast<int>(f.kind));
    Mismatch(f, at, k, sub, wire);
  }
  // Fields whose type is not loaded, and groups, are passed over; Skip gets the tag rebuilt from
  // number and wire type.
  if (k == Kind::kUnknown || k == Kind::kGroup) {
    if (!r.Skip(static_cast<uint32_t>(f.number) << 3 | wire))
      Throw("invalid %s value at offset %zu", WireTypeName(wire), Offset(at));
    return;
  }
  // The names table counts from 1.
  const int name = static_cast<int>(&f - t.fields.data()) + 1;
  if (f.repeated) {
    const bool is_map = sub && sub->is_map;
    if (is_map && wire != kWireBytes) Mismatch(f, at, k, sub, wire);
    // Values of one field usually come one after another: the list stays in its slot.
    if (rep.field != &f) {
      lua_rawgeti(L, names, name);
      lua_rawget(L, idx);
      if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        // PackedCount gives the table its size in advance; for values that are not packed the hint
        // is 0.
        lua_createtable(L, wire == kWireBytes && !is_map ? PackedCount(k, r) : 0, 0);
        const int mt = is_map ? map_mt_ : array_mt_;
        if (mt) {
          lua_pushvalue(L, mt);
          lua_setmetatable(L, -2);
        }
        lua_rawgeti(L, names, name);
        lua_pushvalue(L, -2);
        lua_rawset(L, idx);
      }
      lua_replace(L, rep.slot);
      rep.field = &f;
      rep.count = is_map ? 0 : static_cast<int>(lua_objlen(L, rep.slot));
    }
    const int list = rep.slot;
    if (is_map) {
      // Packed data is accepted whether or not the schema declares the field packed, and the
      // unpacked form is handled below. Both may occur in one message and go to the same list.
      DecodeMapEntry(f, *sub, list, ReadBytes(r), depth);
    } else if (wire == kWireBytes && KindPackable(k)) {
      std::string_view packed = ReadBytes(r);
      Reader pr(packed);
      while (!pr.done()) {
        PushScalar(k, sub, pr);
        lua_rawseti(L, list, ++rep.count);
      }
    } else if (wire != KindWireType(k)) {
      Mismatch(f, at, k, sub, wire);
    } else if (k == Kind::kMessage) {
      std::string_view bytes = ReadBytes(r);
      NewMessage(*sub, depth + 1, true);
      DecodeMessage(*sub, bytes, lua_gettop(L), depth + 1, false);
      FinishValue(*sub);
      lua_rawseti(L, list, ++rep.count);
    } else {
      PushScalar(k, sub, r);
      lua_rawseti(L, list, ++rep.count);
    }
    return;
  }
  if (wire != KindWireType(k)) Mismatch(f, at, k, sub, wire);
  // The name is pushed first as the key; the value lands above it, and the rawset further down
  // takes both.
  lua_rawgeti(L, names, name);
  if (k == Kind::kMessage) {
    std::string_view bytes = ReadBytes(r);
    // A message field seen twice merges into the first, as the wire format says.
    lua_pushvalue(L, -1);
    lua_rawget(L, idx);
    const bool merge = lua_istable(L, -1);
    if (!merge) {
      lua_pop(L, 1);
      NewMessage(*sub, depth + 1, true);
    }
    DecodeMessage(*sub, bytes, lua_gettop(L), depth + 1, merge);
    FinishValue(*sub);
  } else {
    PushScalar(k, sub, r);
  }
  lua_rawset(L, idx);
  if (f.oneof_index >= 0 && static_cast<size_t>(f.oneof_index) < t.oneofs.size()) {
    // Records under the oneof's name which member was set; a later member replaces the earlier
    // name.
    const std::string& oneof = t.oneofs[static_cast<size_t>(f.oneof_index)];
    lua_pushlstring(L, oneof.data(), oneof.size());
    lua_pushlstring(L, f.name.data(), f.name.size());
    lua_rawset(L, idx);
  }
}

// Decodes one key and value pair and stores it in the table at `map`. Two stack slots hold them
// while the entry is read, so a repeated key or scalar value replaces the earlier one. Across
// entries, an equal key overwrites the older entry.
void Codec::DecodeMapEntry(const Field& f, const Type& entry, int map, std::string_view data, int depth) {
  const Field* kf = entry.FieldByNumber(1);
  const Field* vf = entry.FieldByNumber(2);
  if (!kf || !vf) Throw("map entry type '%s' has no key or value", entry.name.c_str());
  const Type *ksub, *vsub;
  const Kind kk = ResolveKind(*kf, ksub);
  const Kind vk = ResolveKind(*vf, vsub);
  // The caller has already read past the entry's bytes, so returning here only drops this entry.
  if (kk == Kind::kUnknown || vk == Kind::kUnknown) return;
  lua_pushnil(L);
  lua_pushnil(L);
  const int key = lua_gettop(L) - 1, value = key + 1;
  Reader r(data);
  while (!r.done()) {
    uint64_t tag;
    if (!r.Varint(tag) || tag > UINT32_MAX) break;  // read as a message is
    const auto number = static_cast<uint32_t>(tag >> 3);
    const auto wire = static_cast<uint32_t>(tag & 7);
    const Kind k = number == 1 ? kk : vk;
    const Type* sub = number == 1 ? ksub : vsub;
    if (number == 0 || number > 2) {
      (void)r.Skip(static_cast<uint32_t>(tag));
      continue;
    }
    if (wire != KindWireType(k)) Mismatch(number == 1 ? *kf : *vf, r.cursor(), k, sub, wire);
    const int slot = number == 1 ? key : value;
    if (k == Kind::kMessage) {
      std::string_view bytes = ReadBytes(r);
      const bool merge = lua_istable(L, slot);
      if (!merge) {
        NewMessage(*sub, depth + 1, true);
        lua_replace(L, slot);
      }
      DecodeMessage(*sub, bytes, slot, depth + 1, merge);
    } else {
      PushScalar(k, sub, r);
      lua_replace(L, slot);
    }
  }
  // A sender may leave out a key or value equal to its zero value, so a missing one is filled in;
  // a nil key could not be stored.
  if (lua_isnil(L, key)) {
    PushZero(kk, ksub, depth);
    lua_replace(L, key);
  }
  // Message values meet their hook only now, because a value seen twice is first merged in the
  // loop. Enum values have had theirs in PushScalar.
  if (lua_isnil(L, value)) {
    PushZero(vk, vsub, depth);
    lua_replace(L, value);
  } else if (vk == Kind::kMessage) {
    lua_pushvalue(L, value);
    FinishValue(*vsub);
    lua_replace(L, value);
  }
  // Lua raises its own error for a NaN key, so it is caught here and reported with the field's
  // name.
  if (lua_type(L, key) == LUA_TNUMBER && std::isnan(lua_tonumber(L, key)))
    Throw("invalid map key in field '%s'", f.name.c_str());
  lua_rawset(L, map);
}

// Pushes the value that stands for "not set". An enum gives the name of its value 0 if names are
// wanted and there is one, otherwise the number 0. A message is a fresh one with its defaults,
// passed through its hook.
void Codec::PushZero(Kind k, const Type* sub, int depth) {
  switch (k) {
    case Kind::kString:
    case Kind::kBytes:
      lua_pushliteral(L, "");
      return;
    case Kind::kBool:
      lua_pushboolean(L, 0);
      return;
    case Kind::kMessage:
      NewMessage(*sub, depth + 1, false);
      FinishValue(*sub);
      return;
    case Kind::kEnum:
      if (opt_.enums == EnumMode::kName)
        if (const EnumValue* v = sub->ValueByNumber(0)) {
          lua_pushlstring(L, v->name.data(), v->name.size());
          return;
        }
      [[fallthrough]];
    default:
      lua_pushnumber(L, 0);
  }
}

// Reads one value of a non-message kind and pushes it. The caller must have checked the wire type,
// unless the bytes come from a packed field, where values have no tags.
void Codec::PushScalar(Kind k, const Type* sub, Reader& r) {
  const char* at = r.cursor();
  switch (KindWireType(k)) {
    case kWireVarint: {
      uint64_t v;
      if (!r.Varint(v)) Throw("invalid varint value at offset %zu", Offset(at));
      switch (k) {
        case Kind::kInt32:
          // Only the low 32 bits count: -1 arrives as a ten-byte varint of 64 set bits and becomes
          // -1 again.
          lua_pushnumber(L, static_cast<int32_t>(v));
          return;
        case Kind::kUint32:
          lua_pushnumber(L, static_cast<uint32_t>(v));
          return;
        case Kind::kSint32:
          lua_pushnumber(L, UnZigZag32(static_cast<uint32_t>(v)));
          return;
        case Kind::kInt64:
          PushInt64(L, v, false, opt_.int64);
          return;
        case Kind::kUint64:
          PushInt64(L, v, true, opt_.int64);
          return;
        case Kind::kSint64:
          PushInt64(L, static_cast<uint64_t>(UnZigZag64(v)), false, opt_.int64);
          return;
        case Kind::kBool:
          lua_pushboolean(L, v != 0);
          return;
        default: {  // enum
          const auto e = static_cast<int32_t>(v);
          const EnumValue* ev = opt_.enums == EnumMode::kName ? sub->ValueByNumber(e) : nullptr;
          if (ev)
            lua_pushlstring(L, ev->name.data(), ev->name.size());
          else
            PushInt64(L, static_cast<uint64_t>(static_cast<int64_t>(e)), true, opt_.int64);
          FinishValue(*sub);  // an enum type's hook gets each decoded value
          return;
        }
      }
    }
    case kWireFixed32: {
      uint32_t v;
      if (!r.Fixed32(v)) Throw("invalid fixed32 value at offset %zu", Offset(at));
      if (k == Kind::kFloat)
        lua_pushnumber(L, BitCast<float>(v));
      else if (k == Kind::kSfixed32)
        lua_pushnumber(L, static_cast<int32_t>(v));
      else
        lua_pushnumber(L, v);
      return;
    }
    case kWireFixed64: {
      uint64_t v;
      if (!r.Fixed64(v)) Throw("invalid fixed64 value at offset %zu", Offset(at));
      if (k == Kind::kDouble)
        lua_pushnumber(L, BitCast<double>(v));
      else
        PushInt64(L, v, k == Kind::kFixed64, opt_.int64);
      return;
    }
    default: {
      std::string_view s = ReadBytes(r);
      lua_pushlstring(L, s.data(), s.size());
    }
  }
}

// Decodes a message and pushes its values one by one in field order, returning how many there are.
// The message table itself is only an intermediate step.
int Codec::UnpackFields(const Type& t, std::string_view data) {
  const int top = lua_gettop(L);
  BeginDecode(data);
  // Keeps NewMessage from adding empty lists.
  unpacking_ = true;
  NewMessage(t, 0, true);
  unpacking_ = false;
  const int msg = lua_gettop(L);
  DecodeMessage(t, data, msg, 0, false);
  const int n = static_cast<int>(t.fields.size());
  if (!lua_checkstack(L, n + 8)) Throw("too many fields to unpack");
  const bool defaults = ModeFor(t) == DefaultsMode::kCopy || ModeFor(t) == DefaultsMode::kMetatable;
  for (const Field& f : t.fields) {
    // Unlike the raw reads elsewhere, this one follows __index, so defaults held in the metatable
    // are found.
    lua_getfield(L, msg, f.name.c_str());
    if (!lua_isnil(L, -1) || !defaults) continue;
    const Type* sub;
    const Kind k = ResolveKind(f, sub);
    if (k == Kind::kMessage) {
      lua_pop(L, 1);
      NewMessage(*sub, 1, false);
    } else if (f.repeated) {
      lua_pop(L, 1);
      PushZero(k, sub, 0);
    }
  }
  // Only the values stay: the cache tables and the message go.
  for (int i = msg; i > top; --i) lua_remove(L, i);
  hooks_ = array_mt_ = map_mt_ = 0;
  return n;
}

// ---- default values ----

bool Codec::PushFieldDefault(const Field& f, bool proto3) {
  const Type* sub;
  const Kind k = ResolveKind(f, sub);
  if (f.repeated || k == Kind::kMessage || k == Kind::kUnknown || k == Kind::kGroup) return false;
  if (proto3 || !f.has_default) {
    if (!proto3 || f.explicit_presence) return false;
    PushZero(k, sub, 0);
    return true;
  }
  const std::string& text = f.default_value;
  switch (k) {
    case Kind::kString:
      lua_pushlstring(L, text.data(), text.size());
      return true;
    case Kind::kBytes: {
      const std::string b = Unescape(text);
      lua_pushlstring(L, b.data(), b.size());
      return true;
    }
    case Kind::kBool:
      if (text != "true" && text != "false") return false;
      lua_pushboolean(L, text == "true");
      return true;
    case Kind::kDouble:
    case Kind::kFloat: {
      char* end = nullptr;
      const double d = std::strtod(text.c_str(), &end);
      // The whole text must be a number: "1.5x" stops early and is refused.
      if (end == text.c_str() || *end) return false;
      // Rounds to float precision, so the default equals what decoding the same value would give:
      // 0.1 becomes about 0.100000001.
      lua_pushnumber(L, k == Kind::kFloat ? static_cast<double>(static_cast<float>(d)) : d);
      return true;
    }
    case Kind::kEnum: {
      const EnumValue* v = sub->ValueByName(text);
      if (!v) return false;
      if (opt_.enums == EnumMode::kName)
        lua_pushlstring(L, v->name.data(), v->name.size());
      else
        lua_pushnumber(L, v->number);
      return true;
    }
    default: {
      // ReadInt64 reads from the Lua stack, so the text is pushed for the call and removed before
      // the result is pushed.
      lua_pushlstring(L, text.data(), text.size());
      uint64_t v;
      const bool ok = ReadInt64(L, -1, v) == IntRead::kOk;
      lua_pop(L, 1);
      if (!ok) return false;
      const bool is_unsigned =
          k == Kind::kUint64 || k == Kind::kFixed64 || k == Kind::kUint32 || k == Kind::kFixed32;
      PushInt64(L, v, is_unsigned, opt_.int64);
      return true;
    }
  }
}

// Pushes the type's table of default values. It looks first in the cache under the negated slot,
// then in the environment's "defaults" table under the type's name, and builds one from the schema
// only if neither has it.
void Codec::PushDefaults(const Type& t) {
  lua_rawgeti(L, env_, -t.slot);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_getfield(L, env_, "defaults");
  lua_pushlstring(L, t.name.data(), t.name.size());
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    for (const Field& f : t.fields) {
      if (!PushFieldDefault(f, t.proto3)) continue;
      lua_pushlstring(L, f.name.data(), f.name.size());
      // PushFieldDefault has left the value on top; lua_rawset wants the key below it.
      lua_insert(L, -2);
      lua_rawset(L, -3);
    }
  }
  // The same table serves as the metatable of decoded messages.
  lua_pushvalue(L, -1);
  // Pointing __index at the table itself makes missing fields of a message resolve to the defaults
  // without being copied.
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, -1);
  lua_rawseti(L, env_, -t.slot);
}

}  // namespace bind::pb
