// "sproto.core": the functions the sproto Lua wrapper calls. Schemas and their types reach Lua
// as light userdata; every handle is checked against the live ones, so a stale or foreign
// pointer is an argument error, never a read of freed memory.
#include "bind/modules/sproto/sproto_core.h"

#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "bind/errors.h"
#include "bind/modules/module_table.h"
#include "bind/modules/sproto/lua_codec.h"
#include "bind/modules/sproto/schema.h"
#include "bind/modules/sproto/wire.h"
#include "engine/core/log.h"

namespace sproto {

namespace {

// Slots of saveproto/loadproto, which share a schema between Lua states.
constexpr int kSlots = 16;

// The process-wide owner of all schemas, shared by Lua states and guarded by one mutex. A schema
// stays alive while its `live` flag is set or at least one slot holds it. Pointers coming from Lua
// serve only as map keys here and are not followed before a match is found.
class Handles {
 public:
  static Handles& Get() {
    // Never destroyed: a Lua state closed during exit may still delete its schemas.
    static Handles* handles = new Handles;
    return *handles;
  }

  // Registers the schema's types along with it, so that a type handle can be checked without
  // knowing its schema. The new schema starts live and in no slot.
  const Schema* Add(std::unique_ptr<Schema> schema) {
    std::lock_guard lock(mu_);
    const Schema* s = schema.get();
    for (const auto& t : s->types()) types_[t.get()] = s;
    schemas_[s] = Held{std::move(schema), true, 0};
    return s;
  }

  bool Known(const void* p) {
    std::lock_guard lock(mu_);
    return schemas_.count(static_cast<const Schema*>(p)) != 0;
  }

  // Returns the stored key, or null for an unknown or null pointer.
  const Type* FindType(const void* p) {
    std::lock_guard lock(mu_);
    auto it = types_.find(static_cast<const Type*>(p));
    return it == types_.end() ? nullptr : it->first;
  }

  // The script dropped its schema; a schema still in a slot stays.
  bool Delete(const void* p) {
    std::lock_guard lock(mu_);
    auto it = schemas_.find(static_cast<const Schema*>(p));
    // Once `live` is cleared, a further delete fails even if a slot still keeps the schema.
    if (it == schemas_.end() || !it->second.live) return false;
    it->second.live = false;
    ReleaseIfUnheld(it);
    return true;
  }

  // `slot` is used as an index unchecked; CheckSlot has to limit it to 0..15 first.
  bool Save(const void* p, int slot) {
    std::lock_guard lock(mu_);
    auto it = schemas_.find(static_cast<const Schema*>(p));
    if (it == schemas_.end()) return false;
    // The new hold is counted before the old one is dropped. Saving a schema again into its own
    // slot then goes from 1 to 2 and back to 1; the other order would reach 0 and could free the
    // schema in use.
    ++it->second.slots;
    if (const Schema* old = slots_[size_t(slot)]) {
      auto o = schemas_.find(old);
      --o->second.slots;
      ReleaseIfUnheld(o);
    }
    slots_[size_t(slot)] = it->first;
    return true;
  }

  const Schema* Load(int slot) {
    std::lock_guard lock(mu_);
    return slots_[size_t(slot)];
  }

 private:
  struct Held {
    std::unique_ptr<Schema> schema;
    bool live = false;
    int slots = 0;
  };
  using Iter = std::unordered_map<const Schema*, Held>::iterator;

  // Call with `mu_` held. The types are unregistered first because their list belongs to the
  // schema, which the second erase destroys. Only iterators to the erased entry become invalid, so
  // Save can go on using its own.
  void ReleaseIfUnheld(Iter it) {
    if (it->second.live || it->second.slots > 0) return;
    for (const auto& t : it->first->types()) types_.erase(t.get());
    schemas_.erase(it);
  }

  std::mutex mu_;
  std::unordered_map<const Schema*, Held> schemas_;
  std::unordered_map<const Type*, const Schema*> types_;
  std::array<const Schema*, kSlots> slots_{};
};

// luaL_argerror does not return, so the cast is reached only with a registered pointer.
const Schema* CheckSchema(lua_State* L, int arg) {
  const void* p = lua_touserdata(L, arg);
  if (!p || !Handles::Get().Known(p)) luaL_argerror(L, arg, "Need a sproto object");
  return static_cast<const Schema*>(p);
}

const Type* CheckType(lua_State* L, int arg) {
  const Type* t = Handles::Get().FindType(lua_touserdata(L, arg));
  if (!t) luaL_argerror(L, arg, "Need a sproto_type object");
  return t;
}

// Tests the exact type because lua_tolstring would also accept a number and convert it in place.
// The view points into Lua's string and is good only while that string stays reachable, here as an
// argument on the stack.
std::string_view CheckBytes(lua_State* L, int arg) {
  if (lua_type(L, arg) != LUA_TSTRING) luaL_typerror(L, arg, "string");
  size_t size = 0;
  const char* p = lua_tolstring(L, arg, &size);
  return {p, size};
}

int CheckSlot(lua_State* L, int arg) {
  lua_Integer slot = luaL_checkinteger(L, arg);
  if (slot < 0 || slot >= kSlots) luaL_argerror(L, arg, "slot out of range (0..15)");
  return int(slot);
}

int NewProto(lua_State* L) {
  std::string_view bytes = CheckBytes(L, 1);
  return bind::Protect(L, [bytes](lua_State* L) {
    std::unique_ptr<Schema> schema;
    // A malformed schema is reported to the script as nil plus a message rather than raised as an
    // error.
    try {
      schema = Schema::Load(bytes);
    } catch (const WireError& e) {
      lua_pushnil(L);
      lua_pushfstring(L, "Failed to load the sproto schema: %s", e.what());
      return 2;
    }
    lua_pushlightuserdata(L, const_cast<Schema*>(Handles::Get().Add(std::move(schema))));
    return 1;
  });
}

int DeleteProto(lua_State* L) {
  const Schema* s = CheckSchema(L, 1);
  // Must come before Delete, which may free the schema whose types are walked here.
  ForgetNames(L, *s);
  if (!Handles::Get().Delete(s)) luaL_argerror(L, 1, "Need a sproto object");
  return 0;
}

int DumpProto(lua_State* L) {
  const Schema* s = CheckSchema(L, 1);
  return bind::Protect(L, [s](lua_State*) {
    engine::Log::Info(s->Dump());
    return 0;
  });
}

int QueryType(lua_State* L) {
  const Schema* s = CheckSchema(L, 1);
  const Type* t = s->FindType(luaL_checkstring(L, 2));
  if (!t) return 0;
  lua_pushlightuserdata(L, const_cast<Type*>(t));
  return 1;
}

// By name: tag, request, response; by tag: name, request, response. Nothing when unknown.
int QueryProtocol(lua_State* L) {
  const Schema* s = CheckSchema(L, 1);
  const Protocol* p = nullptr;
  // Tests the actual type, so the string "12" is looked up as a name and not as a tag.
  if (lua_type(L, 2) == LUA_TNUMBER) {
    p = s->FindProtocol(int64_t(lua_tonumber(L, 2)));
    if (!p) return 0;
    lua_pushlstring(L, p->name.data(), p->name.size());
  } else {
    p = s->FindProtocol(std::string_view(luaL_checkstring(L, 2)));
    if (!p) return 0;
    lua_pushnumber(L, lua_Number(p->tag));
  }
  // An absent message is pushed as nil, which keeps the response in third place.
  for (const Type* t : {p->request, p->response}) {
    if (t)
      lua_pushlightuserdata(L, const_cast<Type*>(t));
    else
      lua_pushnil(L);
  }
  return 3;
}

int EncodeMessage(lua_State* L) {
  const Type* t = CheckType(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  return bind::Protect(L, [t](lua_State* L) {
    std::string out = Encode(L, 2, *t);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
  });
}

// decode(type, bytes [, table]): the table and the number of bytes the message took.
int DecodeMessage(lua_State* L) {
  const Type* t = CheckType(L, 1);
  std::string_view bytes = CheckBytes(L, 2);
  // Anything but a table in third place is dropped, so the new table lands at index 3, where
  // Decode expects it.
  if (lua_type(L, 3) != LUA_TTABLE) {
    lua_settop(L, 2);
    lua_newtable(L);
  }
  lua_settop(L, 3);
  return bind::Protect(L, [t, bytes](lua_State* L) {
    size_t used = Decode(L, bytes, *t, 3);
    // Cuts the stack back to the table, so that the table and the count are the top two values
    // returned.
    lua_settop(L, 3);
    lua_pushnumber(L, lua_Number(used));
    return 2;
  });
}

// Bytes in, bytes out: pack and unpack.
template <std::string (*Transform)(std::string_view)>
int BytesToBytes(lua_State* L) {
  std::string_view in = CheckBytes(L, 1);
  return bind::Protect(L, [in](lua_State* L) {
    std::string out = Transform(in);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
  });
}

int DefaultTable(lua_State* L) {
  const Type* t = CheckType(L, 1);
  PushDefault(L, *t);
  return 1;
}

int SaveProto(lua_State* L) {
  CheckSchema(L, 1);
  int slot = CheckSlot(L, 2);
  Handles::Get().Save(lua_touserdata(L, 1), slot);
  return 0;
}

// Reading a slot adds no hold: the handle stays known only as long as the slot or the `live` flag
// keeps the schema.
int LoadProto(lua_State* L) {
  int slot = CheckSlot(L, 1);
  const Schema* s = Handles::Get().Load(slot);
  if (!s) return luaL_error(L, "no sproto schema saved in slot %d", slot);
  lua_pushlightuserdata(L, const_cast<Schema*>(s));
  return 1;
}

// The null pair marks the end of the list.
constexpr luaL_Reg kFunctions[] = {
    {"newproto", NewProto},    {"deleteproto", DeleteProto}, {"dumpproto", DumpProto},
    {"querytype", QueryType},  {"protocol", QueryProtocol},  {"encode", EncodeMessage},
    {"decode", DecodeMessage}, {"pack", BytesToBytes<Pack>}, {"unpack", BytesToBytes<Unpack>},
    {"default", DefaultTable}, {"saveproto", SaveProto},     {"loadproto", LoadProto},
    {nullptr, nullptr},
};

}  // namespace

}  // namespace sproto

// Lua's loader derives this symbol from the module name "sproto.core" by turning the dot into an
// underscore.
extern "C" int luaopen_sproto_core(lua_State* L) {
  bind::NewModuleTable(L, "sproto.core", sproto::kFunctions);
  return 1;
}
