#pragma once
// Class binding generated from the reflection registry. Every registered type gets a class
// table under its namespace (statics, constants, a New constructor for plain classes) and an
// instance metatable (methods, properties, fields). Objects go to Lua as proxies: one userdata
// per native object, found again through a weak cache; a proxy of a destroyed object reads as
// null and every use of it fails with one clear message.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bind/lua.h"
#include "engine/core/reflection.h"

namespace bind {

struct Proxy {
  static constexpr uint32_t kMagic = 0x6b6f626a;  // "kobj"
  uint32_t magic = kMagic;
  // The handle's slot, for compiled script code that tests liveness without a call.
  const engine::ObjectSlot* slot = nullptr;
  engine::Handle<engine::Object> handle;
  std::shared_ptr<engine::Object> keep;  // plain shared objects stay alive while Lua holds them
};

// An instance method whose script-side body works on the Lua stack itself, so it can pass script
// values on without converting them. It runs inside the binding's error guard with `self` checked
// as for any method; `ordinary` runs the method's ordinary path (for what the body leaves to it).
struct StackCall {
  engine::Object* self;
  const void* member;
  int (*ordinary)(lua_State* L, const void* member);
};
using StackBody = int (*)(lua_State* L, const StackCall& call);
// Declared by the class (from its Reflect), before it binds: "Kelmora.EventManager", "SendEvent".
void SetStackBody(const std::string& type_name, const std::string& method, StackBody body);

// The Lua table name of a registry namespace: the engine's own "engine" becomes "Engine".
std::string LuaNamespace(const std::string& ns);

class ClassBinder {
 public:
  explicit ClassBinder(lua_State* L);
  ~ClassBinder();

  // Binds every type the registry knows now; types registered later bind on first use.
  void BindAll(lua_State* L);
  void PushObject(lua_State* L, const engine::ObjectRef& ref);
  // The proxy at `idx`, or null when the value is no proxy.
  static Proxy* ToProxy(lua_State* L, int idx);

  struct Member;

 private:
  int Metatable(lua_State* L, const engine::TypeInfo& type);
  void BuildClass(lua_State* L, const engine::TypeInfo& type);
  void PushNamespace(lua_State* L, const std::string& ns);
  Member* NewMember(const engine::TypeInfo& type, std::string name);

  std::unordered_map<const engine::TypeInfo*, int> metatables_;
  std::vector<std::unique_ptr<Member>> members_;  // closures point at these
  int cache_ref_ = LUA_NOREF;
  int index_factory_ref_ = LUA_NOREF;
  int newindex_factory_ref_ = LUA_NOREF;
};

}  // namespace bind
