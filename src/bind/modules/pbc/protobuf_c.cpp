// "protobuf.c": the functions pbc's Lua wrapper calls. The environment is a userdata; read and
// write messages and patterns reach Lua as light userdata, and every such handle is checked
// against the live ones, so a deleted or foreign pointer is an argument error. A buffer handed
// out as a pointer is accepted back only while it is still alive and within its length.
#include "bind/modules/pbc/protobuf_c.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "bind/errors.h"
#include "bind/modules/module_table.h"
#include "bind/modules/pbc/builtin_types.h"
#include "bind/modules/pbc/lua_values.h"
#include "bind/modules/pbc/message.h"
#include "bind/modules/pbc/pool.h"

namespace pbc {

namespace {

// Registry names of the two metatables, by which luaL_checkudata tells this module's userdata from
// others.
constexpr const char* kEnvMeta = "protobuf.c env";
constexpr const char* kGcMeta = "protobuf.c gc";

// Held by shared_ptr: the Lua userdata has one share and each root handle another, so deleting the
// env from Lua drops just the first.
struct Env {
  // Like the library, every environment starts knowing descriptor.proto's types.
  Env() { pool.Register(BuiltinDescriptorSet()); }
  Pool pool;
  // Set by calls that report failure through their results, and by a failed register. Success does
  // not clear it.
  std::string last_error;
  // The number of Decode calls now running on this env, since a callback may decode again.
  int decode_depth = 0;
};
using EnvPtr = std::shared_ptr<Env>;

struct Pattern {
  const MessageType* type;
  // One per letter of the format string: letter i goes with fields[i], which CheckFormat ensures
  // by comparing the counts.
  std::vector<const FieldDef*> fields;
};

// Stored with each address, so that a read handle given to a write call is refused and not cast to
// the wrong class.
enum class Kind { Read, Write, Pattern, Buffer };

// Every live handle. Roots own their objects and keep their environment's types alive.
class Handles {
 public:
  // One table serves all Lua states of the process, which is why it has a mutex.
  static Handles& Get() {
    // Never destroyed: a Lua state closed during exit may still free its handles.
    static Handles* h = new Handles;
    return *h;
  }

  // p may be anything Lua passed, null included. It is just a key here, and is cast only when a
  // live entry of the wanted kind has that address.
  template <typename T>
  T* Find(const void* p, Kind kind) {
    std::lock_guard lock(mu_);
    auto it = live_.find(p);
    return it != live_.end() && it->second.kind == kind ? static_cast<T*>(const_cast<void*>(p)) : nullptr;
  }
  // The serial of a live handle of this kind, 0 when there is none.
  uint64_t Serial(const void* p, Kind kind) {
    std::lock_guard lock(mu_);
    auto it = live_.find(p);
    return it != live_.end() && it->second.kind == kind ? it->second.serial : 0;
  }
  size_t BufferSize(const void* p) {
    std::lock_guard lock(mu_);
    auto it = live_.find(p);
    return it != live_.end() && it->second.kind == Kind::Buffer ? it->second.size : 0;
  }

  // Registers the root together with all sub-messages parsed with it, as ReadMessage may hand out
  // each of them. Only the root gets an entry in reads_.
  RMessage* AddRead(EnvPtr env, std::unique_ptr<RMessage> m) {
    std::lock_guard lock(mu_);
    RMessage* p = m.get();
    live_[p] = {Kind::Read, 0, ++serial_};
    m->ForEachChild([&](const RMessage* c) { live_[c] = {Kind::Read, 0, ++serial_}; });
    reads_[p] = {std::move(env), std::move(m)};
    return p;
  }
  // For an empty sub-message that Child made after AddRead. Its parent owns it, and Delete finds
  // it again through ForEachChild.
  void AddReadChild(const RMessage* child) {
    std::lock_guard lock(mu_);
    live_[child] = {Kind::Read, 0, ++serial_};
  }
  // A new write message has no children yet, so the root is all there is to register.
  WMessage* AddWrite(EnvPtr env, std::unique_ptr<WMessage> m) {
    std::lock_guard lock(mu_);
    WMessage* p = m.get();
    live_[p] = {Kind::Write, 0, ++serial_};
    writes_[p] = {std::move(env), std::move(m), nullptr};
    return p;
  }
  void AddWriteChild(const WMessage* child) {
    std::lock_guard lock(mu_);
    live_[child] = {Kind::Write, 0, ++serial_};
  }
  // Buffer() has just rewritten the string, so the pointer given out before may be stale and is
  // withdrawn first. The root must be in writes_, or at() throws; WriteBuffer checks that
  // beforehand.
  void SetBuffer(const WMessage* root, const std::string& buffer) {
    std::lock_guard lock(mu_);
    auto& w = writes_.at(root);
    if (w.buffer) live_.erase(w.buffer);
    w.buffer = buffer.data();
    live_[w.buffer] = {Kind::Buffer, buffer.size(), ++serial_};
  }
  bool IsWriteRoot(const void* p) {
    std::lock_guard lock(mu_);
    return writes_.count(static_cast<const WMessage*>(p)) != 0;
  }
  Pattern* AddPattern(EnvPtr env, std::unique_ptr<Pattern> pat) {
    std::lock_guard lock(mu_);
    Pattern* p = pat.get();
    live_[p] = {Kind::Pattern, 0, ++serial_};
    patterns_[p] = {std::move(env), std::move(pat)};
    return p;
  }

  // Deletes a root; false when `p` is no live root of that kind (or, given a serial, no longer
  // the handle that had it).
  bool Delete(const void* p, Kind kind, uint64_t serial = 0) {
    // Declared before the lock and so destroyed after it: the message or pattern is freed once the
    // mutex is released.
    std::unique_ptr<RMessage> r;
    std::unique_ptr<WMessage> w;
    std::unique_ptr<Pattern> pat;
    std::lock_guard lock(mu_);
    // A collector passes the serial it noted. If the object was deleted by hand and its address
    // used again, the serials differ and the newer object stays.
    if (serial) {
      auto it = live_.find(p);
      if (it == live_.end() || it->second.serial != serial) return false;
    }
    if (kind == Kind::Read) {
      // Sub-messages are not in reads_, so their handles give false here and stay with their root.
      auto it = reads_.find(static_cast<const RMessage*>(p));
      if (it == reads_.end()) return false;
      // The children leave live_ while the message still exists to be walked.
      it->second.message->ForEachChild([&](const RMessage* c) { live_.erase(c); });
      r = std::move(it->second.message);
      reads_.erase(it);
    } else if (kind == Kind::Write) {
      auto it = writes_.find(static_cast<const WMessage*>(p));
      if (it == writes_.end()) return false;
      it->second.message->ForEachChild([&](const WMessage* c) { live_.erase(c); });
      if (it->second.buffer) live_.erase(it->second.buffer);
      w = std::move(it->second.message);
      writes_.erase(it);
    } else {
      auto it = patterns_.find(static_cast<const Pattern*>(p));
      if (it == patterns_.end()) return false;
      pat = std::move(it->second.pattern);
      patterns_.erase(it);
    }
    live_.erase(p);
    return true;
  }

 private:
  struct Live {
    Kind kind;
    // The length in bytes for a buffer, 0 for the other kinds.
    size_t size;
    uint64_t serial;  // tells a handle from a later one at the same address
  };
  struct ReadRoot {
    EnvPtr env;
    std::unique_ptr<RMessage> message;
  };
  struct WriteRoot {
    EnvPtr env;
    std::unique_ptr<WMessage> message;
    // The pointer SetBuffer registered last, null before the first call. It points into the
    // message's own string, so it goes when the message does.
    const char* buffer;
  };
  struct PatternRoot {
    EnvPtr env;
    std::unique_ptr<Pattern> pattern;
  };
  // Guards the five members below, not the messages and patterns they point to.
  std::mutex mu_;
  // Raised before each use, so the first handle gets 1 and 0 is left to mean none.
  uint64_t serial_ = 0;
  std::unordered_map<const void*, Live> live_;
  std::unordered_map<const RMessage*, ReadRoot> reads_;
  std::unordered_map<const WMessage*, WriteRoot> writes_;
  std::unordered_map<const Pattern*, PatternRoot> patterns_;
};

// What a collector userdata frees when Lua collects it.
struct Collector {
  // Addresses with the serials they had when added. There is no list for write messages, which
  // live until _wmessage_delete.
  std::vector<std::pair<const void*, uint64_t>> reads, patterns;
};

// An empty pointer marks an env that Lua deleted but has not collected yet. The result refers to
// the userdata's own pointer, which lets EnvDelete reset it.
EnvPtr& CheckEnv(lua_State* L, int arg) {
  auto* env = static_cast<EnvPtr*>(luaL_checkudata(L, arg, kEnvMeta));
  if (!*env) luaL_argerror(L, arg, "the protobuf env was deleted");
  return *env;
}

template <typename T>
T* CheckHandle(lua_State* L, int arg, Kind kind, const char* what) {
  // lua_touserdata gives null for values that are no userdata, and null is not registered, so a
  // wrong type ends in the same argument error as a dead handle.
  T* p = Handles::Get().Find<T>(lua_touserdata(L, arg), kind);
  if (!p) luaL_argerror(L, arg, what);
  return p;
}
RMessage* CheckRead(lua_State* L, int arg) {
  return CheckHandle<RMessage>(L, arg, Kind::Read, "Need a read message");
}
WMessage* CheckWrite(lua_State* L, int arg) {
  return CheckHandle<WMessage>(L, arg, Kind::Write, "Need a write message");
}
Pattern* CheckPattern(lua_State* L, int arg) {
  return CheckHandle<Pattern>(L, arg, Kind::Pattern, "Need a pattern");
}

// A message's bytes: a string, or a pointer this module handed out with its length.
std::string_view CheckBuffer(lua_State* L, int arg) {
  // Asks for the exact type, as lua_isstring would accept numbers too. The view borrows Lua's
  // memory and holds while the string stays on the stack.
  if (lua_type(L, arg) == LUA_TSTRING) {
    size_t size = 0;
    const char* s = lua_tolstring(L, arg, &size);
    return {s, size};
  }
  if (lua_type(L, arg) == LUA_TLIGHTUSERDATA) {
    const void* p = lua_touserdata(L, arg);
    size_t size = Handles::Get().BufferSize(p);
    lua_Integer want = luaL_checkinteger(L, arg + 1);
    // A shorter length than the registered one is fine: a 10-byte buffer accepts up to 10, while
    // 11 or -1 is an argument error.
    if (size == 0 || want < 0 || size_t(want) > size)
      luaL_argerror(L, arg, "not a live buffer of this module");
    return {static_cast<const char*>(p), size_t(want)};
  }
  luaL_typerror(L, arg, "string");
  return {};
}

const FieldDef& CheckField(lua_State* L, const MessageType& type, int arg) {
  const FieldDef* f = type.Field(luaL_checkstring(L, arg));
  // luaL_error does not return, so f is not null below. The field belongs to the pool, which lets
  // callers keep the reference in their lambdas.
  if (!f) luaL_error(L, "message %s has no field '%s'", type.name.c_str(), lua_tostring(L, arg));
  return *f;
}

int EnvNew(lua_State* L) {
  auto env = std::make_shared<Env>();
  void* ud = lua_newuserdata(L, sizeof(EnvPtr));
  // Lua supplies raw memory, so the pointer is constructed in place. The metatable comes after it,
  // so __gc cannot meet an unconstructed object.
  new (ud) EnvPtr(std::move(env));
  luaL_getmetatable(L, kEnvMeta);
  lua_setmetatable(L, -2);
  return 1;
}

int EnvGc(lua_State* L) {
  // Lua frees the block but knows no destructors, so the share is released by hand. After
  // EnvDelete the pointer is empty and this does nothing more.
  static_cast<EnvPtr*>(luaL_checkudata(L, 1, kEnvMeta))->~EnvPtr();
  return 0;
}

int EnvDelete(lua_State* L) {
  EnvPtr& env = CheckEnv(L, 1);
  // A decode callback deleting its own environment would leave the decode on freed types.
  if (env->decode_depth > 0) luaL_error(L, "the protobuf env cannot be deleted while it decodes");
  // Messages and patterns made from this env hold their own shares and go on working.
  env.reset();
  return 0;
}

int EnvRegister(lua_State* L) {
  Env* env = CheckEnv(L, 1).get();
  std::string_view bytes = CheckBuffer(L, 2);
  return bind::Protect(L, [env, bytes](lua_State*) {
    try {
      env->pool.Register(bytes);
    } catch (const DecodeError& e) {
      // Kept without the prefix added below, so _last_error returns the bare reason.
      env->last_error = e.what();
      throw std::runtime_error(std::string("register fail: ") + e.what());
    }
    return 0;
  });
}

// (env, type): whether the type exists. (env, type, field): the field's type code (0 when
// there is no such field) and, for messages and enums, the field's type name.
int EnvType(lua_State* L) {
  Env* env = CheckEnv(L, 1).get();
  const MessageType* m = env->pool.FindMessage(luaL_checkstring(L, 2));
  if (lua_isnoneornil(L, 3)) {
    lua_pushboolean(L, m != nullptr);
    return 1;
  }
  // An unknown message type is treated like an unknown field and gives code 0.
  const FieldDef* f = m ? m->Field(luaL_checkstring(L, 3)) : nullptr;
  lua_pushinteger(L, f ? f->Code() : 0);
  // A field without a type name returns its code alone. A repeated message gives 134 (6 | 128) and
  // its type name.
  if (!f || f->type_name.empty()) return 1;
  lua_pushlstring(L, f->type_name.data(), f->type_name.size());
  return 2;
}

int EnvEnumId(lua_State* L) {
  Env* env = CheckEnv(L, 1).get();
  const EnumType* e = env->pool.FindEnum(luaL_checkstring(L, 2));
  // Returning no results reads as nil in Lua, for an unknown enum and an unknown name alike.
  if (!e) return 0;
  auto it = e->by_name.find(luaL_checkstring(L, 3));
  if (it == e->by_name.end()) return 0;
  lua_pushinteger(L, it->second);
  return 1;
}

int LastError(lua_State* L) {
  Env* env = CheckEnv(L, 1).get();
  lua_pushlstring(L, env->last_error.data(), env->last_error.size());
  return 1;
}

int GcNew(lua_State* L) {
  void* ud = lua_newuserdata(L, sizeof(Collector));
  new (ud) Collector();
  luaL_getmetatable(L, kGcMeta);
  lua_setmetatable(L, -2);
  return 1;
}

int GcCollect(lua_State* L) {
  auto* c = static_cast<Collector*>(luaL_checkudata(L, 1, kGcMeta));
  // A false result is fine here: the script may have deleted the handle itself before the
  // collector ran.
  for (auto [p, serial] : c->reads) Handles::Get().Delete(p, Kind::Read, serial);
  for (auto [p, serial] : c->patterns) Handles::Get().Delete(p, Kind::Pattern, serial);
  c->~Collector();
  return 0;
}

template <Kind kind>
int GcAdd(lua_State* L) {
  auto* c = static_cast<Collector*>(luaL_checkudata(L, 1, kGcMeta));
  const void* p = lua_touserdata(L, 2);
  // The serial is 0 for null, for a dead pointer and for a handle of the other kind, so one test
  // covers them all.
  uint64_t serial = Handles::Get().Serial(p, kind);
  if (!serial) luaL_argerror(L, 2, "Need a live handle");
  (kind == Kind::Read ? c->reads : c->patterns).emplace_back(p, serial);
  return 0;
}

// Carries nothing, because the error value itself waits on top of the Lua stack while the C++
// frames unwind.
struct CallbackFailed {};

// _decode(env, callback, table, type, buffer [, length]): fills the table; every sub-message
// becomes callback(type name, bytes). True on success; false with the last error set.
int Decode(lua_State* L) {
  EnvPtr& env_ref = CheckEnv(L, 1);
  Env* env = env_ref.get();
  luaL_checktype(L, 2, LUA_TFUNCTION);
  luaL_checktype(L, 3, LUA_TTABLE);
  const MessageType* type = env->pool.FindMessage(luaL_checkstring(L, 4));
  std::string_view bytes = CheckBuffer(L, 5);
  if (!type) {
    env->last_error = fmt::format("unknown message type '{}'", lua_tostring(L, 4));
    lua_pushboolean(L, 0);
    return 1;
  }
  // Sub-messages are decoded by new _decode calls from the callback, so nesting is counted in the
  // env. With 64 calls running, the next one is refused.
  if (env->decode_depth >= kMaxDepth) {
    env->last_error = fmt::format("the message nests deeper than {} levels", kMaxDepth);
    lua_pushboolean(L, 0);
    return 1;
  }
  // Fixes the slots the lambda uses: 2 the callback, 3 the table, 5 the buffer, with temporaries
  // from 6 up. CheckBuffer has already read the optional length, and slot 5 keeps a string
  // argument from being collected.
  lua_settop(L, 5);
  // An error of the callback goes on as it is, raised out here where no C++ object lives.
  constexpr int kCallbackFailed = -1;
  int results = bind::Protect(L, [env, type, bytes](lua_State* L) {
    // The destructor lowers the count on each way out of the lambda, exceptions included.
    struct Depth {
      Env* env;
      explicit Depth(Env* e) : env(e) { ++env->decode_depth; }
      ~Depth() { --env->decode_depth; }
    } depth(env);
    try {
      ForEachValue(*type, bytes, [&](const FieldDef& f, const Raw& raw) {
        // A C function has to ask for stack space itself. This covers the key, the list and the
        // callback with its two arguments.
        if (!lua_checkstack(L, 8)) throw DecodeError("out of Lua stack");
        lua_pushlstring(L, f.name.data(), f.name.size());
        if (f.repeated) {
          // The copy is used up by the lookup; the first one stays below as the key for storing a
          // new list.
          lua_pushvalue(L, -1);
          lua_rawget(L, 3);
          // A list of the table given is added to; anything else there is replaced by one.
          if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_rawset(L, 3);
          }
        }
        if (f.type == kMessage) {
          lua_pushvalue(L, 2);
          lua_pushlstring(L, f.type_name.data(), f.type_name.size());
          lua_pushlstring(L, raw.bytes.data(), raw.bytes.size());
          // The protected call stops an error of the callback here, since a Lua error may jump
          // over C++ frames without running destructors. The exception then unwinds them properly.
          if (lua_pcall(L, 2, 1, 0) != 0) throw CallbackFailed{};
        } else {
          PushRaw(L, f, &raw, TableKind(f));
        }
        if (f.repeated) {
          // Appends behind the current end, so three elements already there put this one at index
          // 4. That uses up the value, and the pop removes the list and the name.
          lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
          lua_pop(L, 2);
        } else {
          lua_rawset(L, 3);
        }
      });
    } catch (const DecodeError& e) {
      // Drops half-built values from the stack. Fields stored before the bad bytes stay in the
      // caller's table.
      lua_settop(L, 5);
      env->last_error = fmt::format("decode {}: {}", type->name, e.what());
      lua_pushboolean(L, 0);
      return 1;
    } catch (const CallbackFailed&) {
      // Puts the error value in slot 6 and cuts the stack there, so it is on top when lua_error
      // raises it.
      lua_replace(L, 6);
      lua_settop(L, 6);
      return kCallbackFailed;
    }
    lua_settop(L, 5);
    lua_pushboolean(L, 1);
    return 1;
  });
  return results == kCallbackFailed ? lua_error(L) : results;
}

int ReadNew(lua_State* L) {
  EnvPtr env = CheckEnv(L, 1);
  const MessageType* type = env->pool.FindMessage(luaL_checkstring(L, 2));
  std::string_view bytes = CheckBuffer(L, 3);
  if (!type) {
    env->last_error = fmt::format("unknown message type '{}'", lua_tostring(L, 2));
    return 0;
  }
  return bind::Protect(L, [&env, type, bytes](lua_State* L) {
    std::unique_ptr<RMessage> m;
    try {
      // Copied, because the message outlives this call while Lua may collect the string, and a
      // buffer may be rewritten.
      m = RMessage::Parse(*type, std::string(bytes));
    } catch (const DecodeError& e) {
      env->last_error = fmt::format("decode {}: {}", type->name, e.what());
      return 0;
    }
    lua_pushlightuserdata(L, Handles::Get().AddRead(env, std::move(m)));
    return 1;
  });
}

template <Kind kind>
int DeleteRoot(lua_State* L) {
  // Sub-message handles are refused as well, since Delete looks only among the roots.
  if (!Handles::Get().Delete(lua_touserdata(L, 1), kind)) luaL_argerror(L, 1, "Need a live handle");
  return 0;
}

// _rmessage_<kind>(message, field, index): the index-th value (0-based), its default when absent.
template <char kind>
int ReadValue(lua_State* L) {
  RMessage* m = CheckRead(L, 1);
  const FieldDef& f = CheckField(L, m->type(), 2);
  // A negative index becomes a huge size_t, for which At finds nothing, so the field's default is
  // returned.
  size_t index = size_t(luaL_optinteger(L, 3, 0));
  return bind::Protect(L, [m, &f, index](lua_State* L) {
    PushRaw(L, f, m->At(f, index), kind);
    return 1;
  });
}

int ReadMessage(lua_State* L) {
  RMessage* m = CheckRead(L, 1);
  const FieldDef& f = CheckField(L, m->type(), 2);
  RMessage* child = m->Child(f, size_t(luaL_optinteger(L, 3, 0)));
  // No result, hence nil, for a field that is no message or an index beyond a repeated field's
  // end.
  if (!child) return 0;
  // Sub-messages that came with the bytes are registered already; one that Child has just made is
  // not, and its handle would be refused on the next call.
  if (m->TakeNewChild()) Handles::Get().AddReadChild(child);
  lua_pushlightuserdata(L, child);
  return 1;
}

int ReadSize(lua_State* L) {
  RMessage* m = CheckRead(L, 1);
  // A singular field counts 0 or 1, which lets a script tell an absent field from one sent with
  // its default.
  lua_pushinteger(L, lua_Integer(m->Count(CheckField(L, m->type(), 2))));
  return 1;
}

// The next field after `prev` (in declaration order) that the message carries, and its code.
int ReadNextKey(lua_State* L) {
  RMessage* m = CheckRead(L, 1);
  const auto& fields = m->type().fields;
  size_t i = 0;
  if (!lua_isnoneornil(L, 2)) {
    const FieldDef* prev = m->type().Field(luaL_checkstring(L, 2));
    if (!prev) return 0;
    // prev points into the fields vector, so the difference is its index, and the search resumes
    // one behind it. Without a previous name it starts at 0.
    i = size_t(prev - fields.data()) + 1;
  }
  for (; i < fields.size(); ++i)
    if (m->Count(fields[i])) {
      lua_pushlstring(L, fields[i].name.data(), fields[i].name.size());
      lua_pushinteger(L, fields[i].Code());
      return 2;
    }
  return 0;
}

int WriteNew(lua_State* L) {
  EnvPtr env = CheckEnv(L, 1);
  const MessageType* type = env->pool.FindMessage(luaL_checkstring(L, 2));
  if (!type) {
    env->last_error = fmt::format("unknown message type '{}'", lua_tostring(L, 2));
    return 0;
  }
  lua_pushlightuserdata(L, Handles::Get().AddWrite(env, std::make_unique<WMessage>(*type)));
  return 1;
}

template <char kind>
int WriteValue(lua_State* L) {
  WMessage* w = CheckWrite(L, 1);
  const FieldDef& f = CheckField(L, w->type(), 2);
  // Demands that slot 3 exists, as WriteLuaValue reads it by index; an explicit nil passes this
  // test.
  luaL_checkany(L, 3);
  return bind::Protect(L, [w, &f](lua_State* L) {
    WriteLuaValue(L, 3, *w, f, kind);
    return 0;
  });
}

int WriteMessage(lua_State* L) {
  WMessage* w = CheckWrite(L, 1);
  const FieldDef& f = CheckField(L, w->type(), 2);
  return bind::Protect(L, [w, &f](lua_State* L) {
    WMessage& child = w->AddMessage(f);
    // The child is owned by w and is no root, so _wmessage_delete does not accept its handle.
    Handles::Get().AddWriteChild(&child);
    lua_pushlightuserdata(L, &child);
    return 1;
  });
}

// The root's bytes as a pointer and a length; the pointer stays valid until the message is
// deleted or asked for its buffer again.
int WriteBuffer(lua_State* L) {
  WMessage* w = CheckWrite(L, 1);
  // SetBuffer keeps the pointer in the root's entry so that Delete can withdraw it, and a
  // sub-message has no such entry. Its bytes are available through _wmessage_buffer_string.
  if (!Handles::Get().IsWriteRoot(w)) luaL_argerror(L, 1, "Need a root write message");
  return bind::Protect(L, [w](lua_State* L) {
    const std::string& buffer = w->Buffer();
    Handles::Get().SetBuffer(w, buffer);
    lua_pushlightuserdata(L, const_cast<char*>(buffer.data()));
    lua_pushinteger(L, lua_Integer(buffer.size()));
    return 2;
  });
}

int WriteBufferString(lua_State* L) {
  WMessage* w = CheckWrite(L, 1);
  // Works on sub-messages too, giving their bytes without key and length. Lua gets its own copy,
  // so nothing has to be registered.
  return bind::Protect(L, [w](lua_State* L) {
    std::string out;
    w->Serialize(out);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
  });
}

// _pattern_new(env, type, "@field %d field %s ..."): the fields in the order given.
int PatternNew(lua_State* L) {
  EnvPtr env = CheckEnv(L, 1);
  const MessageType* type = env->pool.FindMessage(luaL_checkstring(L, 2));
  std::string format = luaL_checkstring(L, 3);
  if (!type) {
    env->last_error = fmt::format("unknown message type '{}'", lua_tostring(L, 2));
    return 0;
  }
  auto pattern = std::make_unique<Pattern>();
  pattern->type = type;
  // rfind from position 0 tests whether the text starts with '@', which is then skipped.
  size_t at = format.rfind('@', 0) == 0 ? 1 : 0;
  // Tokens alternate between a field name and its specifier, and just the names count: "@id %d
  // name %s" yields id and name.
  bool name_next = true;
  while (at < format.size()) {
    size_t end = format.find(' ', at);
    if (end == std::string::npos) end = format.size();
    std::string token = format.substr(at, end - at);
    at = end + 1;
    // Two spaces in a row give an empty token, which must not flip name_next.
    if (token.empty()) continue;
    if (name_next) {
      const FieldDef* f = type->Field(token);
      if (!f) {
        env->last_error = fmt::format("message {} has no field '{}'", type->name, token);
        return 0;
      }
      pattern->fields.push_back(f);
    }
    name_next = !name_next;
  }
  lua_pushlightuserdata(L, Handles::Get().AddPattern(env, std::move(pattern)));
  return 1;
}

int PatternSize(lua_State* L) {
  // The wrapper hands this back to pack and unpack; we keep no C structs, so any size does.
  size_t size = 0;
  luaL_checklstring(L, 1, &size);
  // Eight bytes for each character of the string; pack and unpack do not read their size argument.
  lua_pushinteger(L, lua_Integer(size * 8));
  return 1;
}

const char* CheckFormat(lua_State* L, const Pattern& p) {
  size_t size = 0;
  const char* format = luaL_checklstring(L, 2, &size);
  // One letter per field, so the callers can index the format by field number without a further
  // check.
  if (size != p.fields.size()) luaL_argerror(L, 2, "the format does not match the pattern");
  return format;
}

// _pattern_pack(pattern, format, size, values...): one value per field, a table for an
// upper-case (repeated) letter; nil leaves the field out.
int PatternPack(lua_State* L) {
  Pattern* p = CheckPattern(L, 1);
  const char* format = CheckFormat(L, *p);
  return bind::Protect(L, [p, format](lua_State* L) {
    WMessage w(*p->type);
    for (size_t i = 0; i < p->fields.size(); ++i) {
      // Slots 1 to 3 hold the pattern, the format and the size, so the value of field 0 is in slot
      // 4.
      int idx = int(i) + 4;
      char kind = format[i];
      const FieldDef& f = *p->fields[i];
      if (lua_isnoneornil(L, idx)) continue;
      // In ASCII the lower-case letters start at 97 and lie above all upper-case ones, so this
      // picks out the single values.
      if (kind >= 'a') {
        WriteLuaValue(L, idx, w, f, kind);
        continue;
      }
      if (lua_type(L, idx) != LUA_TTABLE)
        throw std::runtime_error(fmt::format("field '{}' needs a table", f.name));
      // Lua lists start at 1, and the first nil ends the list, so values behind a gap are not
      // written.
      for (int k = 1;; ++k) {
        lua_rawgeti(L, idx, k);
        if (lua_isnil(L, -1)) break;
        // Each element is written by the lower-case kind: 'I' - 'A' + 'a' is 'i'. lua_gettop gives
        // the absolute slot of the element just pushed.
        WriteLuaValue(L, lua_gettop(L), w, f, char(kind - 'A' + 'a'));
        lua_pop(L, 1);
      }
      // Removes the nil that ended the loop, which break left on the stack.
      lua_pop(L, 1);
    }
    std::string out;
    w.Serialize(out);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
  });
}

// _pattern_unpack(pattern, format, size, buffer [, length]): the fields' values in order
// (defaults for absent ones, tables for repeated ones); nil when the bytes do not decode.
int PatternUnpack(lua_State* L) {
  Pattern* p = CheckPattern(L, 1);
  const char* format = CheckFormat(L, *p);
  std::string_view bytes = CheckBuffer(L, 4);
  return bind::Protect(L, [p, format, bytes](lua_State* L) {
    std::unique_ptr<RMessage> m;
    try {
      m = RMessage::Parse(*p->type, std::string(bytes));
    } catch (const DecodeError&) {
      return 0;
    }
    // The results all stay on the stack together, with some room for the list element at hand; Lua
    // alone guarantees just a small fixed number of slots.
    if (!lua_checkstack(L, int(p->fields.size()) + 4)) throw std::runtime_error("too many fields to unpack");
    for (size_t i = 0; i < p->fields.size(); ++i) {
      const FieldDef& f = *p->fields[i];
      char kind = format[i];
      if (kind >= 'a') {
        // At returns null for an absent field, and PushRaw then pushes the default.
        PushRaw(L, f, m->At(f, 0), kind);
        continue;
      }
      // An absent repeated field gives an empty table, not nil, so a script can loop over it
      // without a test.
      lua_newtable(L);
      for (size_t k = 0; k < m->Count(f); ++k) {
        PushRaw(L, f, m->At(f, k), char(kind - 'A' + 'a'));
        lua_rawseti(L, -2, int(k) + 1);
      }
    }
    return int(p->fields.size());
  });
}

// The kind letter is a template argument, so each wrapper name gets its own C function without
// passing a kind from Lua. The null pair ends the list.
constexpr luaL_Reg kFunctions[] = {
    {"_env_new", EnvNew},
    {"_env_delete", EnvDelete},
    {"_env_register", EnvRegister},
    {"_env_type", EnvType},
    {"_env_enum_id", EnvEnumId},
    {"_last_error", LastError},
    {"_gc", GcNew},
    {"_add_rmessage", GcAdd<Kind::Read>},
    {"_add_pattern", GcAdd<Kind::Pattern>},
    {"_decode", Decode},
    {"_rmessage_new", ReadNew},
    {"_rmessage_delete", DeleteRoot<Kind::Read>},
    {"_rmessage_integer", ReadValue<'i'>},
    {"_rmessage_int32", ReadValue<'p'>},
    {"_rmessage_int64", ReadValue<'x'>},
    {"_rmessage_int52", ReadValue<'d'>},
    {"_rmessage_uint52", ReadValue<'u'>},
    {"_rmessage_real", ReadValue<'r'>},
    {"_rmessage_string", ReadValue<'s'>},
    {"_rmessage_message", ReadMessage},
    {"_rmessage_size", ReadSize},
    {"_rmessage_nextkey", ReadNextKey},
    {"_wmessage_new", WriteNew},
    {"_wmessage_delete", DeleteRoot<Kind::Write>},
    {"_wmessage_integer", WriteValue<'i'>},
    {"_wmessage_int32", WriteValue<'p'>},
    {"_wmessage_int64", WriteValue<'x'>},
    {"_wmessage_int52", WriteValue<'d'>},
    {"_wmessage_uint52", WriteValue<'u'>},
    {"_wmessage_real", WriteValue<'r'>},
    {"_wmessage_string", WriteValue<'s'>},
    {"_wmessage_message", WriteMessage},
    {"_wmessage_buffer", WriteBuffer},
    {"_wmessage_buffer_string", WriteBufferString},
    {"_pattern_new", PatternNew},
    {"_pattern_delete", DeleteRoot<Kind::Pattern>},
    {"_pattern_size", PatternSize},
    {"_pattern_pack", PatternPack},
    {"_pattern_unpack", PatternUnpack},
    {nullptr, nullptr},
};

}  // namespace

}  // namespace pbc

extern "C" int luaopen_protobuf_c(lua_State* L) {
  // The metatables must exist before _env_new or _gc runs, or their userdata would have no __gc
  // and fail luaL_checkudata. On a second load luaL_newmetatable pushes the existing table, so
  // repeating this changes nothing.
  luaL_newmetatable(L, pbc::kEnvMeta);
  lua_pushcfunction(L, pbc::EnvGc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  luaL_newmetatable(L, pbc::kGcMeta);
  lua_pushcfunction(L, pbc::GcCollect);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  bind::NewModuleTable(L, "protobuf.c", pbc::kFunctions);
  return 1;
}
