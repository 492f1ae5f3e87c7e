#include "bind/classes.h"

#include <array>
#include <new>
#include <set>
#include <utility>

#include "bind/call_slots.h"
#include "bind/convert.h"
#include "bind/errors.h"
#include "bind/hot_members.h"
#include "bind/value_types.h"
#include "engine/core/component.h"
#include "engine/core/reference_changes.h"
#include "engine/core/scene_changes.h"

namespace bind {

using engine::BindError;
using engine::FieldInfo;
using engine::MethodInfo;
using engine::Object;
using engine::TypeInfo;

struct ClassBinder::Member {
  const TypeInfo* type = nullptr;
  std::string name;  // as scripts write it: "Kelmora.Foo:Bar", "Kelmora.Foo.Bar", "Kelmora.Foo.x"
  std::vector<const MethodInfo*> overloads;
  const FieldInfo* field = nullptr;
  // Number-only methods: the direct call, run by a slot function when one was free.
  const engine::NumberCall* number = nullptr;
  // Methods of the direct kinds: arguments read straight from the stack.
  const engine::DirectCall* direct = nullptr;
  StackBody stack_body = nullptr;
  std::unique_ptr<CallSlot> slot;
  bool is_static = false;
  bool setter = false;  // a field member that writes

  // The overload taking exactly `argc` arguments, else a variadic one, else the first.
  const MethodInfo* Pick(int argc) const {
    if (overloads.size() == 1) return overloads.front();
    const MethodInfo* any = nullptr;
    for (const MethodInfo* m : overloads) {
      if (m->arity == argc) return m;
      if (!any || m->arity == -1) any = m;
    }
    return any;
  }
};

namespace {

// Lua-side __index / __newindex: the method lookup stays in Lua, so it is a plain table hit.
constexpr const char* kIndexFactory = R"lua(
local methods, getters = ...
return function(self, k)
  local m = methods[k]
  if m ~= nil then return m end
  local g = getters[k]
  if g ~= nil then return g(self) end
  return nil
end)lua";

constexpr const char* kNewIndexFactory = R"lua(
local setters, otherwise = ...
return function(self, k, v)
  local s = setters[k]
  if s ~= nil then return s(self, v) end
  return otherwise(self, k, v)
end)lua";

using Member = ClassBinder::Member;

const Member& UpMember(lua_State* L) {
  return *static_cast<const Member*>(lua_touserdata(L, lua_upvalueindex(1)));
}

std::string TypeNameOf(const Object* o) { return o ? o->GetType().full_name() : std::string("object"); }

Object* CheckSelf(lua_State* L, const Member& m, const char* what) {
  Proxy* p = ClassBinder::ToProxy(L, 1);
  if (!p)
    throw BindError("'" + m.name + "' needs an object of " + m.type->full_name() +
                    (what[0] == 'c' ? " (call it with ':')" : ""));
  Object* self = p->handle.get();
  if (!self) throw BindError("attempt to " + std::string(what) + " '" + m.name + "' on a destroyed object");
  const engine::TypeInfo& type = self->GetType();
  if (&type != m.type && !type.IsSubclassOf(*m.type)) [[unlikely]]
    throw BindError("'" + m.name + "' used on a " + TypeNameOf(self));
  return self;
}

// A method of one overload with up to four parameters: a fixed argument count (missing ones
// read as nil), so neither the stack size nor the overload needs looking at.
template <int N, bool Static>
int CallFixed(lua_State* L) {
  return Protect(L, [](lua_State* L) {
    const Member& m = UpMember(L);
    const MethodInfo* method = m.overloads.front();
    Object* self = nullptr;
    if constexpr (!Static) self = CheckSelf(L, m, "call");
    ArgBuffer<N == 0 ? 1 : N> args;
    args.Fill(L, Static ? 1 : 2, N, method->numeric_params);
    engine::MarkSceneChanged();
    PushResult(L, method->call(self, args.span()));
    return 1;
  });
}

template <bool Static>
int CallAnyBody(lua_State* L, const void* context) {
  const Member& m = *static_cast<const Member*>(context);
  Object* self = nullptr;
  if constexpr (!Static) self = CheckSelf(L, m, "call");
  int argc = lua_gettop(L) - (Static ? 0 : 1);
  const MethodInfo* method = m.Pick(argc);
  ArgBuffer<> args;
  args.Fill(L, Static ? 1 : 2, argc, method->numeric_params);
  engine::MarkSceneChanged();
  PushResult(L, method->call(self, args.span()));
  return 1;
}

template <bool Static>
int CallAny(lua_State* L) {
  return Protect(L, [](lua_State* L) { return CallAnyBody<Static>(L, &UpMember(L)); });
}

// Stack bodies declared by classes, by "type:method".
std::unordered_map<std::string, StackBody>& StackBodies() {
  static std::unordered_map<std::string, StackBody> bodies;
  return bodies;
}

int CallStackBody(lua_State* L, const void* context) {
  return Protect(L, [context](lua_State* L) {
    const Member& m = *static_cast<const Member*>(context);
    return m.stack_body(L, StackCall{CheckSelf(L, m, "call"), &m, CallAnyBody<false>});
  });
}

int CallStackBodyClosure(lua_State* L) { return CallStackBody(L, &UpMember(L)); }

// An all-number argument: nil reads as 0, like the general conversion; anything else that is
// not a number (or a numeric string) is refused.
[[noreturn, gnu::noinline]] void NotANumber(lua_State* L, int idx, const Member& m) {
  throw BindError("bad argument #" + std::to_string(idx) + " to '" + m.name + "' (number expected, got " +
                  luaL_typename(L, idx) + ")");
}

inline double NumberArg(lua_State* L, int idx, const Member& m) {
  lua_Number d = lua_tonumber(L, idx);
  if (d != 0 || lua_isnumber(L, idx) || lua_isnoneornil(L, idx)) [[likely]]
    return d;
  NotANumber(L, idx, m);
}

template <int First, size_t... I>
inline void ReadNumbers([[maybe_unused]] lua_State* L, [[maybe_unused]] double* out, const Member& m,
                        std::index_sequence<I...>) {
  ((out[I] = NumberArg(L, First + static_cast<int>(I), m)), ...);
}

// A method taking and giving only numbers: plain doubles from the stack straight to the member.
// `context` is the member.
template <int N, bool Static, bool Returns>
int CallNumbers(lua_State* L, const void* context) {
  return Protect(L, [context](lua_State* L) {
    const Member& m = *static_cast<const Member*>(context);
    Object* self = nullptr;
    if constexpr (!Static) self = CheckSelf(L, m, "call");
    std::array<double, N> args;
    ReadNumbers<Static ? 1 : 2>(L, args.data(), m, std::make_index_sequence<N>{});
    engine::MarkSceneChanged();
    double result = m.number->fn(m.number->target.get(), self, args.data());
    if constexpr (Returns)
      lua_pushnumber(L, result);
    else
      lua_pushnil(L);
    return 1;
  });
}

// The same as a closure over the member, for when no slot is free.
template <int N, bool Static, bool Returns>
int CallNumbersClosure(lua_State* L) {
  return CallNumbers<N, Static, Returns>(L, &UpMember(L));
}

// Direct arguments. The common Lua type of each kind is read inline; anything else takes the
// general conversion, so errors and odd cases (nil, an object where a boolean is taken) read as
// they do on the general path.
[[gnu::noinline]] void ReadDirectSlow(lua_State* L, int idx, engine::DirectKind kind,
                                      engine::DirectArg& out) {
  using K = engine::DirectKind;
  engine::Value v = ToValue(L, idx);
  switch (kind) {
    case K::Bool:
      out.boolean = v.AsBool();
      return;
    case K::Text: {
      if (v.kind() != engine::Value::Nil) v.AsString();  // throws: not a text
      out.text = {"", 0};
      return;
    }
    case K::Object:
      out.object = v.AsObject();
      return;
    default: {
      if (!ReadValueType(L, idx, kind, out.vec)) ThrowNotValueType(kind, v);
      return;
    }
  }
}

inline void ReadDirect(lua_State* L, int idx, engine::DirectKind kind, engine::DirectArg& out,
                       const Member& m) {
  using K = engine::DirectKind;
  switch (kind) {
    case K::Number:
      out.number = NumberArg(L, idx, m);
      return;
    case K::Bool:
      if (lua_type(L, idx) == LUA_TBOOLEAN) {
        out.boolean = lua_toboolean(L, idx) != 0;
        return;
      }
      break;
    case K::Text:
      if (lua_type(L, idx) == LUA_TSTRING) {
        out.text.data = lua_tolstring(L, idx, &out.text.size);
        return;
      }
      break;
    case K::Object:
      if (Proxy* p = ClassBinder::ToProxy(L, idx)) {
        out.object = p->handle.get();
        return;
      }
      break;
    default:
      if (ReadValueType(L, idx, kind, out.vec)) return;
      break;
  }
  ReadDirectSlow(L, idx, kind, out);
}

template <bool Static>
int CallDirect(lua_State* L, const void* context) {
  return Protect(L, [context](lua_State* L) {
    const Member& m = *static_cast<const Member*>(context);
    Object* self = nullptr;
    if constexpr (!Static) self = CheckSelf(L, m, "call");
    const engine::DirectCall& d = *m.direct;
    engine::DirectArg args[engine::DirectCall::kMaxArgs];
    for (int i = 0; i < d.arity; ++i) ReadDirect(L, (Static ? 1 : 2) + i, d.kinds[i], args[i], m);
    engine::MarkSceneChanged();
    PushResult(L, d.fn(d.target.get(), self, args));
    return 1;
  });
}

template <bool Static>
int CallDirectClosure(lua_State* L) {
  return CallDirect<Static>(L, &UpMember(L));
}

struct NumberCaller {
  SlotBody body;
  lua_CFunction closure;
};

template <int N, bool Static>
NumberCaller NumberCallerOf(bool returns) {
  if (returns) return {CallNumbers<N, Static, true>, CallNumbersClosure<N, Static, true>};
  return {CallNumbers<N, Static, false>, CallNumbersClosure<N, Static, false>};
}

template <bool Static>
NumberCaller NumberCallerOf(const engine::NumberCall& number, int arity) {
  switch (arity) {
    case 0:
      return NumberCallerOf<0, Static>(number.returns);
    case 1:
      return NumberCallerOf<1, Static>(number.returns);
    case 2:
      return NumberCallerOf<2, Static>(number.returns);
    case 3:
      return NumberCallerOf<3, Static>(number.returns);
    default:
      return NumberCallerOf<4, Static>(number.returns);
  }
}

template <bool Static>
lua_CFunction Caller(const Member& m) {
  switch (m.overloads.size() == 1 ? m.overloads.front()->arity : -1) {
    case 0:
      return CallFixed<0, Static>;
    case 1:
      return CallFixed<1, Static>;
    case 2:
      return CallFixed<2, Static>;
    case 3:
      return CallFixed<3, Static>;
    case 4:
      return CallFixed<4, Static>;
    default:
      return CallAny<Static>;
  }
}

// Pushes `caller` for member `m`: a slot function when one is free, else a closure over `m`.
void PushCaller(lua_State* L, Member& m, NumberCaller caller) {
  m.slot = std::make_unique<CallSlot>(caller.body, &m);
  if (lua_CFunction fn = m.slot->function()) {
    lua_pushcfunction(L, fn);
    return;
  }
  lua_pushlightuserdata(L, &m);
  lua_pushcclosure(L, caller.closure, 1);
}

// Pushes the function of method member `m`. A number-only member gets its call on doubles, a
// member of the direct kinds its direct call; the rest the general path.
void PushMethod(lua_State* L, Member& m, bool is_static) {
  if (m.stack_body) {
    PushCaller(L, m, NumberCaller{CallStackBody, CallStackBodyClosure});
    return;
  }
  const MethodInfo* only = m.overloads.size() == 1 ? m.overloads.front() : nullptr;
  if (only && only->number.fn && only->arity >= 0 &&
      only->arity <= static_cast<int>(engine::NumberCall::kMaxArgs)) {
    m.number = &only->number;
    PushCaller(L, m,
               is_static ? NumberCallerOf<true>(only->number, only->arity)
                         : NumberCallerOf<false>(only->number, only->arity));
    return;
  }
  if (only && only->direct.fn && only->direct.arity == only->arity) {
    m.direct = &only->direct;
    PushCaller(L, m,
               is_static ? NumberCaller{CallDirect<true>, CallDirectClosure<true>}
                         : NumberCaller{CallDirect<false>, CallDirectClosure<false>});
    return;
  }
  lua_pushlightuserdata(L, &m);
  lua_pushcclosure(L, is_static ? Caller<true>(m) : Caller<false>(m), 1);
}

// Field and property accessors; `context` is the member.
int GetInstance(lua_State* L, const void* context) {
  return Protect(L, [context](lua_State* L) {
    const Member& m = *static_cast<const Member*>(context);
    Object* self = CheckSelf(L, m, "read");
    if (m.field->direct_get.fn) [[likely]] {
      PushResult(L, m.field->direct_get.fn(m.field->direct_get.target.get(), self));
      return 1;
    }
    if (!m.field->get) throw BindError("'" + m.name + "' is write-only");
    PushResult(L, m.field->get(self));
    return 1;
  });
}

int SetInstance(lua_State* L, const void* context) {
  return Protect(L, [context](lua_State* L) {
    const Member& m = *static_cast<const Member*>(context);
    Object* self = CheckSelf(L, m, "set");
    if (!m.field->set) throw BindError("'" + m.name + "' is read-only");
    engine::MarkSceneChanged();
    if (m.field->stable) engine::MarkReferencesChanged();  // before: a failing setter may have changed it
    m.field->set(self, ToValue(L, 2));
    return 0;
  });
}

int GetStatic(lua_State* L, const void* context) {
  return Protect(L, [context](lua_State* L) {
    const Member& m = *static_cast<const Member*>(context);
    if (m.field->direct_get.fn) [[likely]] {
      PushResult(L, m.field->direct_get.fn(m.field->direct_get.target.get(), nullptr));
      return 1;
    }
    if (!m.field->get) throw BindError("'" + m.name + "' is write-only");
    PushResult(L, m.field->get(nullptr));
    return 1;
  });
}

int SetStatic(lua_State* L, const void* context) {
  return Protect(L, [context](lua_State* L) {
    const Member& m = *static_cast<const Member*>(context);
    if (!m.field->set) throw BindError("'" + m.name + "' is read-only");
    engine::MarkSceneChanged();
    if (m.field->stable) engine::MarkReferencesChanged();  // before: a failing setter may have changed it
    m.field->set(nullptr, ToValue(L, 2));
    return 0;
  });
}

template <SlotBody Body>
int AccessorClosure(lua_State* L) {
  return Body(L, &UpMember(L));
}

template <SlotBody Body>
constexpr NumberCaller kAccessor{Body, AccessorClosure<Body>};

// Hot members, called from compiled script code through the FFI: no Lua API, no exception out.
// The wrapper has checked that `payload` is a proxy of the member's class.
Object* HotSelf(void* payload) {
  auto* p = static_cast<Proxy*>(payload);
  return p && p->magic == Proxy::kMagic ? p->handle.get() : nullptr;
}

int HotObject(Object* o, double* io) {
  if (!o || !o->slot()->ptr) return kHotNil;  // none, or destroyed
  io[0] = ProxyCacheKey(*o);
  return kHotObject;
}

// A result as the wrapper takes it; `keep_objects`: an object missing from the cache is kept
// for the wrapper (a call must not run twice), else the ordinary function runs again (a read).
int HotResultOf(engine::Value v, double* io, bool keep_objects) {
  using V = engine::Value;
  switch (v.kind()) {
    case V::Nil:
      return kHotNil;
    case V::Number:
      io[0] = std::get<double>(v.storage());
      return kHotNumber;
    case V::Int:
      io[0] = static_cast<double>(std::get<int64_t>(v.storage()));
      return kHotNumber;
    case V::Bool:
      io[0] = std::get<bool>(v.storage()) ? 1 : 0;
      return kHotBool;
    case V::Vec2: {
      const auto& x = std::get<engine::Vector2>(v.storage());
      io[0] = x.x, io[1] = x.y;
      return kHotVec2;
    }
    case V::Vec3: {
      const auto& x = std::get<engine::Vector3>(v.storage());
      io[0] = x.x, io[1] = x.y, io[2] = x.z;
      return kHotVec3;
    }
    case V::Colour: {
      const auto& x = std::get<engine::Color>(v.storage());
      io[0] = x.r, io[1] = x.g, io[2] = x.b, io[3] = x.a;
      return kHotColour;
    }
    case V::Quat: {
      const auto& x = std::get<engine::Quaternion>(v.storage());
      io[0] = x.x, io[1] = x.y, io[2] = x.z, io[3] = x.w;
      return kHotQuat;
    }
    case V::Object: {
      if (!keep_objects)
        return std::get<engine::ObjectRef>(v.storage()).keep ? kHotSlow : HotObject(v.AsObject(), io);
      if (std::get<engine::ObjectRef>(v.storage()).keep) return HotKeep(std::move(v));
      int code = HotObject(v.AsObject(), io);
      if (code == kHotObject) HotKeep(std::move(v));  // for a cache miss
      return code;
    }
    default:
      return keep_objects ? HotKeep(std::move(v)) : kHotSlow;
  }
}

int HotSet(const Member& m, Object* self, const double* io) {
  const engine::DirectSet& s = m.field->direct_set;
  engine::MarkSceneChanged();
  return s.number(s.target.get(), self, io[0]) ? kHotNil : kHotSlow;
}

// Out of line, like HotDirectCall: the Value stays out of the entry's frame.
[[gnu::noinline]] int HotGetValue(const engine::DirectGet& g, Object* self, double* io) {
  return HotResultOf(g.fn(g.target.get(), self), io, false);
}

int HotGet(const Member& m, Object* self, double* io) {
  const engine::DirectGet& g = m.field->direct_get;
  if (g.numbers) return g.numbers(g.target.get(), self, io);
  if (g.object) return HotObject(g.object(g.target.get(), self), io);
  return HotGetValue(g, self, io);
}

// Out of line: its argument array would otherwise enlarge the frame of every hot member's entry.
[[gnu::noinline]] int HotDirectCall(const engine::DirectCall& d, Object* self, double* io, const char* s0,
                                    size_t n0, const char* s1, size_t n1) {
  engine::DirectArg args[engine::DirectCall::kMaxArgs];
  int numbers = 0, texts = 0;
  for (int i = 0; i < d.arity; ++i) {
    switch (d.kinds[i]) {
      case engine::DirectKind::Number:
        args[i].number = io[numbers++];
        break;
      case engine::DirectKind::Bool:
        args[i].boolean = io[numbers++] != 0;
        break;
      default:
        args[i].text = texts++ == 0 ? engine::DirectText{s0, n0} : engine::DirectText{s1, n1};
        break;
    }
  }
  if (d.numbers) return d.numbers(d.target.get(), self, args, io);
  return HotResultOf(d.fn(d.target.get(), self, args), io, true);
}

// Hot methods are declared queries: they change nothing a frame pass looks at, so the scene
// change count stays.
int HotCall(const Member& m, Object* self, double* io, const char* s0, size_t n0, const char* s1, size_t n1) {
  if (m.number) {
    // The arguments are read where the wrapper stored them, one by one: a wider copy would wait
    // for those stores to reach the cache.
    const engine::NumberCall& n = *m.number;
    io[0] = n.known ? n.known(n.known_target.get(), self, io) : n.fn(n.target.get(), self, io);
    return n.returns ? kHotNumber : kHotNil;
  }
  return HotDirectCall(*m.direct, self, io, s0, n0, s1, n1);
}

int HotRunOf(const void* context, void* payload, double* io, const char* s0, size_t n0, const char* s1,
             size_t n1) noexcept {
  const Member& m = *static_cast<const Member*>(context);
  Object* self = nullptr;
  if (!m.is_static) {
    self = HotSelf(payload);
    if (!self) return kHotSlow;
  }
  HotScope scope;
  try {
    if (m.field) return m.setter ? HotSet(m, self, io) : HotGet(m, self, io);
    return HotCall(m, self, io, s0, n0, s1, n1);
  } catch (const ScriptsRefused&) {
    return kHotSlow;
  } catch (const std::exception& e) {
    return HotFail(e.what());
  } catch (...) {
    return HotFail("unknown host error");
  }
}

// The argument letters of a member that may run from compiled script code; false for one that
// may not. Getters of numbers, booleans, value types and objects do unless declared to call
// scripts: a read that tries is refused and runs again through the Lua API. So do writes of plain
// instance fields of numbers and booleans (they run no code of the class). Methods do only when
// declared Hot(): a call runs engine code that may reach scripts part way (enabling a script
// component, an SDK answer), which could not be undone to run it again.
bool HotKinds(const Member& m, std::string* kinds) {
  kinds->clear();
  if (m.field && m.setter) {
    // Instance fields only: a static setter is called with the class table before the value.
    const FieldInfo& f = *m.field;
    if (f.calls_scripts || f.is_static || !f.direct_set.number) return false;
    kinds->push_back(f.direct_set.boolean ? 'B' : 'N');
    return true;
  }
  if (m.field) {
    const FieldInfo& f = *m.field;
    if (f.hot) return f.direct_get.fn != nullptr;
    return !f.calls_scripts && (f.direct_get.numbers || f.direct_get.object);
  }
  if (m.overloads.size() != 1 || m.stack_body) return false;
  const MethodInfo& method = *m.overloads.front();
  if (!method.hot || method.calls_scripts) return false;
  if (m.number) {
    kinds->assign(static_cast<size_t>(method.arity), 'N');
    return true;
  }
  if (!m.direct || m.direct->arity > 4 || m.direct->result == engine::DirectResult::Other) return false;
  int texts = 0;
  for (int i = 0; i < m.direct->arity; ++i) {
    switch (m.direct->kinds[i]) {
      case engine::DirectKind::Number:
        kinds->push_back('N');
        break;
      case engine::DirectKind::Bool:
        kinds->push_back('B');
        break;
      case engine::DirectKind::Text:
        kinds->push_back('T');
        if (++texts > 2) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// A getter declared Stable() that gives a plain object pointer: its result may be remembered.
bool Remembered(const Member& m) {
  if (!m.field || m.setter) return false;
  const FieldInfo& f = *m.field;
  return f.stable && !f.calls_scripts && f.direct_get.object;
}

// Where a proxy's slot pointer sits in its payload.
size_t ProxySlotOffset() {
  static const size_t offset = [] {
    Proxy p;
    return static_cast<size_t>(reinterpret_cast<const char*>(&p.slot) - reinterpret_cast<const char*>(&p));
  }();
  return offset;
}

int Construct(lua_State* L) {
  return Protect(L, [](lua_State* L) {
    const Member& m = UpMember(L);
    std::shared_ptr<Object> obj = m.type->create();
    PushValue(L, engine::Value(engine::ObjectRef{engine::Handle<Object>(obj.get()), obj}));
    return 1;
  });
}

// __call of a class table: drops the class and calls its New with the rest.
int CallNew(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int NoSuchMember(lua_State* L) {
  return Protect(L, [](lua_State* L) -> int {
    Proxy* p = ClassBinder::ToProxy(L, 1);
    std::string key = lua_isstring(L, 2) ? lua_tostring(L, 2) : luaL_typename(L, 2);
    throw BindError("cannot set '" + key + "' on " +
                    (p && p->handle.get() ? TypeNameOf(p->handle.get()) : "a destroyed object") +
                    ": no such member");
  });
}

int ProxyGc(lua_State* L) {
  if (Proxy* p = ClassBinder::ToProxy(L, 1)) p->~Proxy();
  return 0;
}

int ProxyToString(lua_State* L) {
  Proxy* p = ClassBinder::ToProxy(L, 1);
  Object* o = p ? p->handle.get() : nullptr;
  lua_getmetatable(L, 1);
  lua_getfield(L, -1, "__name");
  // A component is known by its scene object's name.
  auto* component = engine::Cast<engine::Component>(o);
  if (o)
    lua_pushfstring(L, "%s: %s", lua_tostring(L, -1),
                    component ? component->name().c_str() : o->name().c_str());
  else
    lua_pushfstring(L, "%s: null", lua_tostring(L, -1));
  return 1;
}

// IsNull(x): nil, or an object that was destroyed.
int IsNull(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 1);
  } else {
    Proxy* p = ClassBinder::ToProxy(L, 1);
    lua_pushboolean(L, p && !p->handle.get());
  }
  return 1;
}

int RegistryRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

int CompileFactory(lua_State* L, const char* code) {
  if (luaL_loadstring(L, code) != 0) lua_error(L);
  return RegistryRef(L);
}

}  // namespace

void SetStackBody(const std::string& type_name, const std::string& method, StackBody body) {
  StackBodies()[type_name + ":" + method] = body;
}

std::string LuaNamespace(const std::string& ns) {
  if (ns == "engine") return "Engine";
  if (ns.rfind("engine.", 0) == 0) return "Engine" + ns.substr(6);
  return ns;
}

ClassBinder::ClassBinder(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  cache_ref_ = RegistryRef(L);
  index_factory_ref_ = CompileFactory(L, kIndexFactory);
  newindex_factory_ref_ = CompileFactory(L, kNewIndexFactory);
  lua_pushcfunction(L, IsNull);
  lua_setglobal(L, "IsNull");
}

ClassBinder::~ClassBinder() = default;

Proxy* ClassBinder::ToProxy(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(Proxy)) return nullptr;
  auto* p = static_cast<Proxy*>(lua_touserdata(L, idx));
  return p->magic == Proxy::kMagic ? p : nullptr;
}

void ClassBinder::BindAll(lua_State* L) {
  for (const TypeInfo* t : engine::TypeRegistry::Instance().All()) Metatable(L, *t);
}

ClassBinder::Member* ClassBinder::NewMember(const TypeInfo& type, std::string name) {
  members_.push_back(std::make_unique<Member>());
  members_.back()->type = &type;
  members_.back()->name = std::move(name);
  return members_.back().get();
}

void ClassBinder::PushNamespace(lua_State* L, const std::string& ns) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start < ns.size()) {
    size_t dot = ns.find('.', start);
    std::string part = ns.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_getfield(L, -1, part.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

int ClassBinder::Metatable(lua_State* L, const TypeInfo& type) {
  if (auto it = metatables_.find(&type); it != metatables_.end()) return it->second;
  BuildClass(L, type);
  return metatables_.at(&type);
}

void ClassBinder::BuildClass(lua_State* L, const TypeInfo& type) {
  int top = lua_gettop(L);
  const std::string full =
      LuaNamespace(type.ns()).empty() ? type.name() : LuaNamespace(type.ns()) + "." + type.name();

  // Members of the type and its bases, the most derived first.
  std::vector<std::string> method_names;
  std::set<std::string> seen_fields;
  std::vector<const FieldInfo*> fields;
  for (const TypeInfo* t = &type; t; t = t->base()) {
    for (const auto& m : t->methods)
      if (std::find(method_names.begin(), method_names.end(), (m.is_static ? "." : ":") + m.name) ==
          method_names.end())
        method_names.push_back((m.is_static ? "." : ":") + m.name);
    for (const auto& f : t->fields)
      if (seen_fields.insert((f.is_static ? "." : ":") + f.name).second) fields.push_back(&f);
  }

  lua_newtable(L);                                // instance methods       top+1
  lua_newtable(L);                                // instance getters       top+2
  lua_newtable(L);                                // instance setters       top+3
  lua_newtable(L);                                // class table            top+4
  lua_newtable(L);                                // static getters         top+5
  lua_newtable(L);                                // static setters         top+6
  lua_newtable(L);                                // instance metatable     top+7 (hot members check it)
  lua_rawgeti(L, LUA_REGISTRYINDEX, cache_ref_);  // proxy cache   top+8
  const int methods = top + 1, getters = top + 2, setters = top + 3, klass = top + 4, sgetters = top + 5,
            ssetters = top + 6, instance_mt = top + 7, cache = top + 8;

  for (const std::string& key : method_names) {
    bool is_static = key[0] == '.';
    std::string name = key.substr(1);
    Member* m = NewMember(type, full + key);
    for (const TypeInfo* t = &type; t; t = t->base())
      for (const auto& mi : t->methods)
        if (mi.name == name && mi.is_static == is_static) {
          if (m->overloads.empty() && !is_static && !StackBodies().empty())
            if (auto it = StackBodies().find(t->full_name() + key); it != StackBodies().end())
              m->stack_body = it->second;
          m->overloads.push_back(&mi);
        }
    m->is_static = is_static;
    PushMethod(L, *m, is_static);
    if (std::string kinds; HotKinds(*m, &kinds))
      WrapHot(L, HotRunOf, m, kinds, false, is_static ? 0 : instance_mt, cache);
    lua_setfield(L, is_static ? klass : methods, name.c_str());
  }
  for (const FieldInfo* f : fields) {
    Member* get = NewMember(type, full + "." + f->name);
    get->field = f;
    get->is_static = f->is_static;
    PushCaller(L, *get, f->is_static ? kAccessor<GetStatic> : kAccessor<GetInstance>);
    if (Remembered(*get))
      WrapRemembered(L, HotRunOf, get, f->is_static ? 0 : instance_mt, cache, ProxySlotOffset());
    else if (std::string kinds; HotKinds(*get, &kinds))
      WrapHot(L, HotRunOf, get, kinds, true, f->is_static ? 0 : instance_mt, cache);
    lua_setfield(L, f->is_static ? sgetters : getters, f->name.c_str());
    Member* set = NewMember(type, full + "." + f->name);
    set->field = f;
    set->is_static = f->is_static;
    set->setter = true;
    PushCaller(L, *set, f->is_static ? kAccessor<SetStatic> : kAccessor<SetInstance>);
    if (std::string kinds; HotKinds(*set, &kinds))
      WrapHot(L, HotRunOf, set, kinds, false, instance_mt, cache);
    lua_setfield(L, f->is_static ? ssetters : setters, f->name.c_str());
  }
  for (const TypeInfo* t = &type; t; t = t->base())
    for (const auto& [name, value] : t->constants) {
      lua_getfield(L, klass, name.c_str());
      bool taken = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (taken) continue;
      PushValue(L, value);
      lua_setfield(L, klass, name.c_str());
    }
  // A class's own static "New" (a constructor with arguments) wins over the default one.
  lua_getfield(L, klass, "New");
  bool has_new = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (type.create && !has_new) {
    lua_pushlightuserdata(L, NewMember(type, full + ".New"));
    lua_pushcclosure(L, Construct, 1);
    lua_setfield(L, klass, "New");
    has_new = true;
  }

  // Class table: statics through its metatable, new keys stored as they are.
  lua_newtable(L);  // class metatable
  lua_rawgeti(L, LUA_REGISTRYINDEX, index_factory_ref_);
  lua_newtable(L);
  lua_pushvalue(L, sgetters);
  lua_call(L, 2, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, newindex_factory_ref_);
  lua_pushvalue(L, ssetters);
  lua_getglobal(L, "rawset");
  lua_call(L, 2, 1);
  lua_setfield(L, -2, "__newindex");
  // Class(...) is Class.New(...).
  if (has_new) {
    lua_getfield(L, klass, "New");
    lua_pushcclosure(L, CallNew, 1);
    lua_setfield(L, -2, "__call");
  }
  lua_setmetatable(L, klass);

  // Instance metatable.
  lua_pushvalue(L, instance_mt);
  lua_pushstring(L, full.c_str());
  lua_setfield(L, -2, "__name");
  lua_rawgeti(L, LUA_REGISTRYINDEX, index_factory_ref_);
  lua_pushvalue(L, methods);
  lua_pushvalue(L, getters);
  lua_call(L, 2, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, newindex_factory_ref_);
  lua_pushvalue(L, setters);
  lua_pushcfunction(L, NoSuchMember);
  lua_call(L, 2, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, ProxyGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, ProxyToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushvalue(L, klass);
  lua_setfield(L, -2, "class");
  metatables_[&type] = RegistryRef(L);

  PushNamespace(L, LuaNamespace(type.ns()));
  lua_pushvalue(L, klass);
  lua_setfield(L, -2, type.name().c_str());
  lua_settop(L, top);
}

void ClassBinder::PushObject(lua_State* L, const engine::ObjectRef& ref) {
  Object* o = ref.get();
  if (!o) {
    lua_pushnil(L);
    return;
  }
  // Keyed by a number, which compiled script code can look up too.
  double key = ProxyCacheKey(*o);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cache_ref_);
  lua_pushnumber(L, key);
  lua_rawget(L, -2);
  if (Proxy* p = ToProxy(L, -1)) {
    if (!p->keep && ref.keep) p->keep = ref.keep;
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  int mt = Metatable(L, o->GetType());
  auto* p = new (lua_newuserdata(L, sizeof(Proxy))) Proxy();
  p->handle = engine::Handle<Object>(o);
  p->slot = p->handle.raw_slot().get();
  p->keep = ref.keep;
  lua_rawgeti(L, LUA_REGISTRYINDEX, mt);
  lua_setmetatable(L, -2);
  lua_pushnumber(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

}  // namespace bind
