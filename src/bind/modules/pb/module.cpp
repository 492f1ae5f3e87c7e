// The `pb` module: schemas, messages, type queries and options. Only pb.load (and
// pb.loadfile) report failure by their results; every other function raises a Lua error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bind/modules/pb/codec.h"
#include "bind/modules/pb/context.h"
#include "bind/modules/pb/format.h"
#include "bind/modules/pb/guard.h"
#include "bind/modules/pb/objects.h"
#include "bind/modules/pb/pb.h"

namespace bind::pb {

namespace {

// The current state's userdata and cache table, pushed on the stack for one call.
struct Current {
  std::shared_ptr<Schema> schema;  // held for the call: pb.state() may swap states meanwhile
  int ud;
  int env;
};

// Leaves two values on the stack, the userdata and its environment table, and returns their
// absolute indices, so an argument count has to be taken before this call.
Current PushCurrent(lua_State* L) {
  StateBox& box = PushCurrentState(L);
  const int ud = lua_gettop(L);
  lua_getfenv(L, ud);
  return {box.schema, ud, lua_gettop(L)};
}

// Marks the schema as in use for a scope. It is a count, not a flag, so the end of a nested encode
// or decode on the same schema does not unlock it while the outer one still runs. A CodecError
// unwinds it before Guarded raises the Lua error.
struct Busy {
  explicit Busy(Schema& s) : schema(s) { ++schema.busy; }
  ~Busy() { --schema.busy; }
  Schema& schema;
};

// A running encode or decode works on a Type reference, while Load, Remove and RemoveField
// replace, move or destroy fields and types under it.
void CheckNotBusy(lua_State* L, const Schema& s) {
  if (s.busy) luaL_error(L, "the schema cannot change while a message is being encoded or decoded");
}

// Relies on luaL_error not returning: past the check t is a non-null message type. The name may
// lack its leading dot, as Schema::Find adds it.
const Type& CheckMessage(lua_State* L, const Schema& s, int arg) {
  const char* name = luaL_checkstring(L, arg);
  const Type* t = s.Find(name);
  if (!t || t->is_enum) luaL_error(L, "type '%s' does not exists", name);
  return *t;
}

// The schema settings (defaults, hooks) name a missing type as the library does.
const Type& CheckKnown(lua_State* L, const Schema& s, int arg, bool message) {
  const char* name = luaL_checkstring(L, arg);
  const Type* t = s.Find(name);
  if (!t || (message && t->is_enum)) luaL_argerror(L, arg, lua_pushfstring(L, "type not found: '%s'", name));
  return *t;
}

const char* TypeKind(const Type& t) { return t.is_enum ? "enum" : t.is_map ? "map" : "message"; }

int PushTypeInfo(lua_State* L, const Type& t) {
  lua_pushlstring(L, t.name.data(), t.name.size());
  lua_pushlstring(L, t.basename.data(), t.basename.size());
  lua_pushstring(L, TypeKind(t));
  return 3;
}

// Pushes name, number, type, default and label, five results; a field of a oneof adds the oneof's
// name and index, seven. Each return count has to match the pushes.
int PushFieldInfo(lua_State* L, const Type& t, const Field& f) {
  lua_pushlstring(L, f.name.data(), f.name.size());
  lua_pushinteger(L, f.number);
  if (f.type_name.empty())
    lua_pushstring(L, KindName(f.kind));
  else
    lua_pushlstring(L, f.type_name.data(), f.type_name.size());
  if (f.has_default)
    lua_pushlstring(L, f.default_value.data(), f.default_value.size());
  else
    lua_pushnil(L);
  lua_pushstring(L, f.packed ? "packed" : f.repeated ? "repeated" : "optional");
  // A negative index means no oneof. The upper bound covers a descriptor whose field refers to a
  // oneof its message does not list, which would otherwise read past the vector.
  if (f.oneof_index < 0 || static_cast<size_t>(f.oneof_index) >= t.oneofs.size()) return 5;
  const std::string& oneof = t.oneofs[static_cast<size_t>(f.oneof_index)];
  lua_pushlstring(L, oneof.data(), oneof.size());
  lua_pushinteger(L, f.oneof_index);
  return 7;
}

// Returns a success flag and a 1-based position. On success that is one past the end, so 10 bytes
// give true and 11; on failure it tells where reading stopped.
int Load(lua_State* L) {
  lua_settop(L, 1);
  const std::string_view data = CheckData(L, 1);
  Current c = PushCurrent(L);
  CheckNotBusy(L, *c.schema);
  const LoadResult r = c.schema->Load(data);
  // A failed load leaves the schema untouched, so its caches still fit; after a successful one
  // types may have changed under the cached entries.
  if (r.ok) ResetStateCaches(L, c.ud);
  lua_pushboolean(L, r.ok);
  lua_pushinteger(L, static_cast<lua_Integer>(r.pos));
  return 2;
}

int LoadFile(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open schema file '%s': %s", name, std::strerror(errno));
    return 2;
  }
  const std::string data = bytes.str();
  lua_settop(L, 0);
  lua_pushlstring(L, data.data(), data.size());
  return Load(L);
}

// Without a name the whole schema goes, with a type name that type, with a type and a field name
// that field. An unknown type or field raises no error.
int Clear(lua_State* L) {
  lua_settop(L, 2);
  Current c = PushCurrent(L);
  CheckNotBusy(L, *c.schema);
  if (lua_isnoneornil(L, 1)) {
    auto* box = static_cast<StateBox*>(lua_touserdata(L, c.ud));
    box->schema = std::make_shared<Schema>();
    // Hooks and defaults are keyed by type name, so they would otherwise attach themselves to
    // types of the same name loaded later.
    for (const char* name : {"hook", "enchook", "defaults"}) {
      lua_newtable(L);
      lua_setfield(L, c.env, name);
    }
  } else if (lua_isnoneornil(L, 2)) {
    const Type* t = c.schema->Find(luaL_checkstring(L, 1));
    if (t) {
      // The entries are removed under t->name, the dotted full name that Defaults and HookOf use
      // as key, and before Remove, which destroys t.
      for (const char* name : {"hook", "enchook", "defaults"}) {
        lua_getfield(L, c.env, name);
        lua_pushlstring(L, t->name.data(), t->name.size());
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
      }
      c.schema->Remove(t->name);
    }
  } else {
    c.schema->RemoveField(luaL_checkstring(L, 1), luaL_checkstring(L, 2));
  }
  ResetStateCaches(L, c.ud);
  return 0;
}

int Encode(lua_State* L) {
  lua_settop(L, 3);
  Current c = PushCurrent(L);
  const Type& t = CheckMessage(L, *c.schema, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  BufferBox* buffer = TestBuffer(L, 3);
  Context& ctx = GetContext(L);
  return Guarded(L, [&] {
    Busy busy(*c.schema);
    Codec codec(L, ctx.opt, *c.schema, c.env);
    // A given buffer is written to directly and returned itself; otherwise the bytes are collected
    // in scratch space and copied into a Lua string.
    if (buffer) {
      codec.Encode(t, 2, buffer->bytes);
      lua_pushvalue(L, 3);
      return 1;
    }
    Scratch out(ctx);
    codec.Encode(t, 2, out.bytes);
    lua_pushlstring(L, out.bytes.data(), out.bytes.size());
    return 1;
  });
}

int RunDecode(lua_State* L, const Current& c, const Type& t, std::string_view data, int table_arg) {
  const int table = lua_istable(L, table_arg) ? table_arg : 0;
  Context& ctx = GetContext(L);
  return Guarded(L, [&] {
    Busy busy(*c.schema);
    Codec codec(L, ctx.opt, *c.schema, c.env);
    codec.Decode(t, data, table);
    return 1;
  });
}

int Decode(lua_State* L) {
  lua_settop(L, 3);
  Current c = PushCurrent(L);
  const Type& t = CheckMessage(L, *c.schema, 1);
  const std::string_view data = lua_isnoneornil(L, 2) ? std::string_view() : CheckData(L, 2);
  return RunDecode(L, c, t, data, 3);
}

// The message type named by the string at `arg`, or null.
const Type* MessageAt(lua_State* L, const Schema& s, int arg) {
  // Uses lua_type rather than lua_isstring, which also accepts numbers and would let lua_tostring
  // turn the argument into a string in place.
  if (lua_type(L, arg) != LUA_TSTRING) return nullptr;
  const Type* t = s.Find(lua_tostring(L, arg));
  return t && !t->is_enum ? t : nullptr;
}

// pb.pack(type, [buffer,] ...): the fields of a message given in field-number order (appended
// to the buffer, which is returned); pb.pack(fmt, ...): wire values by format.
int PackFields(lua_State* L) {
  // Counted before PushCurrent adds its own values, so that only the caller's arguments are taken
  // as fields.
  const int nargs = lua_gettop(L);
  const char* name = luaL_checkstring(L, 1);
  Current c = PushCurrent(L);
  const Type* t = MessageAt(L, *c.schema, 1);
  BufferBox* buffer = t ? TestBuffer(L, 2) : nullptr;
  Context& ctx = GetContext(L);
  return Guarded(L, [&] {
    Scratch out(ctx);
    ByteBuffer& bytes = buffer ? buffer->bytes : out.bytes;
    if (t) {
      Busy busy(*c.schema);
      // With four arguments and a buffer, values start at 3 and 4 - 3 + 1 = 2 are encoded; without
      // a buffer they start at 2 and there are 3.
      const int first = buffer ? 3 : 2;
      Codec(L, ctx.opt, *c.schema, c.env).EncodeFields(*t, first, nargs - first + 1, bytes);
    } else {
      PackFormat(L, bytes, name, 2);
    }
    if (buffer)
      lua_pushvalue(L, 2);
    else
      lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
  });
}

// pb.unpack(type, data) (also pb.unpack(data, type)): the fields of the message in
// field-number order; pb.unpack(data, fmt, ...): wire values by format.
int Unpack(lua_State* L) {
  Current c = PushCurrent(L);
  const Type* t = MessageAt(L, *c.schema, 1);
  int data_arg = 2;
  // Argument 1 is tried as the type first, so a data string that equals a message name is taken
  // for the type. If neither argument names a message, argument 2 is a format.
  if (!t && (t = MessageAt(L, *c.schema, 2))) data_arg = 1;
  Context& ctx = GetContext(L);
  if (!t) {
    const std::string_view data = CheckData(L, 1);
    const char* fmt = luaL_checkstring(L, 2);
    return Guarded(L, [&] {
      View v{0, 0, data.size()};
      return UnpackFormat(L, data.data(), v, fmt, 3, ctx.opt.int64);
    });
  }
  const std::string_view data = CheckData(L, data_arg);
  return Guarded(L, [&] {
    Busy busy(*c.schema);
    return Codec(L, ctx.opt, *c.schema, c.env).UnpackFields(*t, data);
  });
}

// A stateless iterator for a generic for loop, with the previous type's name as control value.
// Each step lists the types anew, so no pointer is kept between calls.
int TypesIter(lua_State* L) {
  lua_settop(L, 2);
  Current c = PushCurrent(L);
  const std::vector<const Type*> types = c.schema->Types();
  size_t next = 0;
  if (!lua_isnoneornil(L, 2)) {
    const Type* prev = c.schema->Find(luaL_checkstring(L, 2));
    // If the previous type was removed during the loop, next stays at the end and the loop stops.
    // With three types and the previous one at index 1, next becomes 2.
    next = types.size();
    for (size_t i = 0; prev && i < types.size(); ++i)
      if (types[i] == prev) next = i + 1;
  }
  if (next >= types.size()) return 0;
  return PushTypeInfo(L, *types[next]);
}

int Types(lua_State* L) {
  lua_pushcfunction(L, TypesIter);
  return 1;
}

int TypeFn(lua_State* L) {
  lua_settop(L, 1);
  Current c = PushCurrent(L);
  const Type* t = c.schema->Find(luaL_checkstring(L, 1));
  return t ? PushTypeInfo(L, *t) : 0;
}

// Upvalue 1 is the type's full name and upvalue 2 the next index. The type is looked up again at
// each step, so removing it during the loop just ends the loop.
int FieldsIter(lua_State* L) {
  Current c = PushCurrent(L);
  const Type* t = c.schema->Find(lua_tostring(L, lua_upvalueindex(1)));
  if (!t) return 0;
  const auto i = static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(2)));
  lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
  lua_replace(L, lua_upvalueindex(2));
  if (t->is_enum) {
    if (i >= t->values.size()) return 0;
    lua_pushlstring(L, t->values[i].name.data(), t->values[i].name.size());
    lua_pushinteger(L, t->values[i].number);
    return 2;
  }
  if (i >= t->fields.size()) return 0;
  return PushFieldInfo(L, *t, t->fields[i]);
}

int Fields(lua_State* L) {
  lua_settop(L, 1);
  Current c = PushCurrent(L);
  const char* name = luaL_checkstring(L, 1);
  const Type* t = c.schema->Find(name);
  if (!t) luaL_error(L, "type '%s' does not exists", name);
  lua_pushlstring(L, t->name.data(), t->name.size());
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, FieldsIter, 2);
  return 1;
}

int FieldFn(lua_State* L) {
  lua_settop(L, 2);
  Current c = PushCurrent(L);
  const Type* t = c.schema->Find(luaL_checkstring(L, 1));
  if (!t) return 0;
  if (t->is_enum) {
    // The Lua type decides the lookup: the number 1 is searched as a number, the string "1" as a
    // name.
    const EnumValue* v = lua_type(L, 2) == LUA_TNUMBER
                             ? t->ValueByNumber(static_cast<int32_t>(lua_tointeger(L, 2)))
                             : t->ValueByName(luaL_checkstring(L, 2));
    if (!v) return 0;
    lua_pushlstring(L, v->name.data(), v->name.size());
    lua_pushinteger(L, v->number);
    return 2;
  }
  const Field* f = lua_type(L, 2) == LUA_TNUMBER
                       ? t->FieldByNumber(static_cast<uint32_t>(lua_tointeger(L, 2)))
                       : t->FieldByName(luaL_checkstring(L, 2));
  return f ? PushFieldInfo(L, *t, *f) : 0;
}

int TypeFmt(lua_State* L) {
  lua_settop(L, 1);
  const char* name = luaL_checkstring(L, 1);
  // Built-in names and single letters are answered first, so a message type with a one-letter name
  // is not found here.
  if (const char* fmt = TypeFormat(name)) {
    lua_pushstring(L, fmt);
    return 1;
  }
  Current c = PushCurrent(L);
  const Type* t = c.schema->Find(name);
  lua_pushstring(L, !t ? "!" : t->is_enum ? "v" : "message");
  return 1;
}

// A number gives the value's name, a name gives its number. An unknown value gives no result, an
// unknown enum raises an error.
int EnumFn(lua_State* L) {
  lua_settop(L, 2);
  Current c = PushCurrent(L);
  const char* name = luaL_checkstring(L, 1);
  const Type* t = c.schema->Find(name);
  if (!t || !t->is_enum) luaL_error(L, "type '%s' does not exists", name);
  if (lua_type(L, 2) == LUA_TNUMBER) {
    const EnumValue* v = t->ValueByNumber(static_cast<int32_t>(lua_tointeger(L, 2)));
    if (!v) return 0;
    lua_pushlstring(L, v->name.data(), v->name.size());
    return 1;
  }
  const EnumValue* v = t->ValueByName(luaL_checkstring(L, 2));
  if (!v) return 0;
  lua_pushinteger(L, v->number);
  return 1;
}

// Reads or replaces entry `key` of the cache table's sub-table `table`; returns the old one.
int GetSet(lua_State* L, int env, const char* table, const std::string& key, int value) {
  // The argument `value` is a stack index, with 0 for a plain read. The old entry is fetched first
  // and ends up on top, because lua_rawset pops only the key and value pushed after it.
  lua_getfield(L, env, table);
  const int tab = lua_gettop(L);
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, tab);
  if (value) {
    lua_pushlstring(L, key.data(), key.size());
    if (lua_isfunction(L, value) || lua_istable(L, value))
      lua_pushvalue(L, value);
    else
      lua_pushnil(L);
    lua_rawset(L, tab);
  }
  return 1;
}

int Defaults(lua_State* L) {
  // Decided before lua_settop pads the stack: defaults(name, nil) removes the entry, while
  // defaults(name) only reads.
  const bool set = lua_gettop(L) >= 2;
  lua_settop(L, 2);
  Current c = PushCurrent(L);
  const char* name = luaL_checkstring(L, 1);
  if (!std::strcmp(name, "*map") || !std::strcmp(name, "*array"))
    return GetSet(L, c.env, "defaults", name, set ? 2 : 0);
  const Type& t = CheckKnown(L, *c.schema, 1, true);
  if (set) {
    // The cache table may hold an entry at the negated slot, key -3 for slot 3; it is dropped so
    // that it cannot outlive the defaults being replaced.
    lua_pushnil(L);
    lua_rawseti(L, c.env, -t.slot);
    return GetSet(L, c.env, "defaults", t.name, 2);
  }
  Context& ctx = GetContext(L);
  return Guarded(L, [&] {
    Codec(L, ctx.opt, *c.schema, c.env).PushDefaults(t);
    return 1;
  });
}

// Gives back the hook set before, or nil. An explicit nil removes the hook, and any other value
// that is not a function raises an error. Enum types are accepted too.
int HookOf(lua_State* L, const char* table) {
  const bool set = lua_gettop(L) >= 2;
  lua_settop(L, 2);
  if (set && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  Current c = PushCurrent(L);
  const Type& t = CheckKnown(L, *c.schema, 1, false);
  return GetSet(L, c.env, table, t.name, set ? 2 : 0);
}

int Hook(lua_State* L) { return HookOf(L, "hook"); }
int EncodeHook(lua_State* L) { return HookOf(L, "enchook"); }

int Option(lua_State* L) {
  Options& o = GetContext(L).opt;
  const std::string name = luaL_checkstring(L, 1);
  // Set by the options on the form of enum and 64-bit values, so that caches built under the old
  // setting are dropped below.
  bool reshapes_defaults = false;
  if (name == "enum_as_name")
    o.enums = EnumMode::kName, reshapes_defaults = true;
  else if (name == "enum_as_value")
    o.enums = EnumMode::kValue, reshapes_defaults = true;
  else if (name == "int64_as_number")
    o.int64 = Int64Mode::kNumber, reshapes_defaults = true;
  else if (name == "int64_as_string")
    o.int64 = Int64Mode::kString, reshapes_defaults = true;
  else if (name == "int64_as_hexstring")
    o.int64 = Int64Mode::kHexString, reshapes_defaults = true;
  else if (name == "auto_default_values")
    o.defaults = DefaultsMode::kAuto;
  else if (name == "no_default_values")
    o.defaults = DefaultsMode::kNone;
  else if (name == "use_default_values")
    o.defaults = DefaultsMode::kCopy;
  else if (name == "use_default_metatable")
    o.defaults = DefaultsMode::kMetatable;
  else if (name == "enable_hooks")
    o.hooks = true;
  else if (name == "disable_hooks")
    o.hooks = false;
  else if (name == "enable_enchooks")
    o.encode_hooks = true;
  else if (name == "disable_enchooks")
    o.encode_hooks = false;
  else if (name == "encode_default_values")
    o.encode_defaults = true;
  else if (name == "no_encode_default_values")
    o.encode_defaults = false;
  else if (name == "decode_default_array")
    o.decode_default_array = true;
  else if (name == "no_decode_default_array")
    o.decode_default_array = false;
  else if (name == "decode_default_message")
    o.decode_default_message = true;
  else if (name == "no_decode_default_message")
    o.decode_default_message = false;
  else if (name == "encode_order" || name == "no_encode_order") {
  }  // fields always go in number order
  else
    return luaL_error(L, "invalid option '%s'", name.c_str());
  if (reshapes_defaults) ResetCurrentCaches(L);
  lua_pushboolean(L, 1);
  return 1;
}

// Without arguments returns the current state; otherwise installs the given one and returns the
// previous. The swap is refused while the current schema is busy.
int State(lua_State* L) {
  Context& ctx = GetContext(L);
  if (lua_gettop(L) == 0) {
    PushCurrentState(L);
    return 1;
  }
  if (!lua_isnil(L, 1)) luaL_checkudata(L, 1, kStateMeta);
  if (ctx.state_ref != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ctx.state_ref);
    if (auto* box = static_cast<StateBox*>(lua_touserdata(L, -1))) CheckNotBusy(L, *box->schema);
  } else {
    lua_pushnil(L);
  }
  // The copy is popped by luaL_ref or lua_rawseti, which leaves the previous state on top as the
  // result. Once a reference exists, its registry slot is reused.
  lua_pushvalue(L, 1);
  if (ctx.state_ref == LUA_NOREF)
    ctx.state_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  else
    lua_rawseti(L, LUA_REGISTRYINDEX, ctx.state_ref);
  return 1;
}

int FromHexFn(lua_State* L) {
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  const std::string bytes = FromHex(std::string_view(s, len));
  lua_pushlstring(L, bytes.data(), bytes.size());
  return 1;
}

}  // namespace

// PushCurrent puts two values above the arguments first, so table_arg has to be an absolute index.
int DecodeBytes(lua_State* L, std::string_view data, int table_arg) {
  Current c = PushCurrent(L);
  return RunDecode(L, c, CheckMessage(L, *c.schema, 1), data, table_arg);
}

}  // namespace bind::pb

extern "C" int luaopen_pb(lua_State* L) {
  using namespace bind::pb;
  GetContext(L);
  PushCurrentState(L);
  lua_pop(L, 1);
  // The registry key under which Lua 5.1 keeps package.loaded, so require finds the submodules
  // stored here without searching for files.
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  const int loaded = lua_gettop(L);
  const struct {
    const char* name;
    lua_CFunction open;
  } submodules[] = {{"pb.slice", OpenSlice},
                    {"pb.buffer", OpenBuffer},
                    {"pb.conv", OpenConv},
                    {"pb.io", OpenIo},
                    {"pb.unsafe", OpenUnsafe}};
  for (const auto& m : submodules) {
    m.open(L);
    lua_setfield(L, loaded, m.name);
  }
  const luaL_Reg fns[] = {
      {"load", Load},         {"loadfile", LoadFile}, {"clear", Clear},     {"encode", Encode},
      {"decode", Decode},     {"pack", PackFields},   {"unpack", Unpack},   {"types", Types},
      {"type", TypeFn},       {"fields", Fields},     {"field", FieldFn},   {"typefmt", TypeFmt},
      {"enum", EnumFn},       {"defaults", Defaults}, {"hook", Hook},       {"encode_hook", EncodeHook},
      {"option", Option},     {"state", State},       {"tohex", DataToHex}, {"fromhex", FromHexFn},
      {"result", DataResult}, {nullptr, nullptr}};
  lua_newtable(L);
  luaL_register(L, nullptr, fns);
  // One reference goes into package.loaded, the other remains as the return value.
  lua_pushvalue(L, -1);
  lua_setfield(L, loaded, "pb");
  return 1;
}
