#pragma once
// The reflection registry: one declaration per class (type name, base, factory, fields,
// properties, methods) drives scene and template loading, GetComponent by name and the Lua binding.
//
// A class declares itself with ENGINE_OBJECT(Type, Base) in its body, defines
// `static void Reflect(engine::ClassBuilder<Type>&)` if it has script-facing members, and
// ENGINE_DEFINE_TYPE(Type, "Namespace.Type") in its source file.
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/script_type.h"
#include "engine/core/value_conv.h"

namespace engine {

class GameObject;
class Component;
// Defined in engine/game_object.h; declared here so Register<T> can name it.
template <typename T>
Component* AddComponentTo(GameObject& go);

// A getter for the script binding: `self` is already known to be of the member's class (or is
// null for statics), so it is not checked again.
// What DirectGet::numbers wrote into its out[0..3].
enum NumberResult : int {
  kNotNumbers = 0,
  kNumberResult,
  kBoolResult,
  kVec2Result,
  kVec3Result,
  kColourResult,
  kQuatResult
};

struct DirectGet {
  Value (*fn)(const void* target, Object* self) = nullptr;
  // For numbers, booleans and value types: the value as up to four doubles, without a Value.
  NumberResult (*numbers)(const void* target, Object* self, double* out) = nullptr;
  // For getters of a plain object pointer: the object, without a Value.
  Object* (*object)(const void* target, Object* self) = nullptr;
  std::shared_ptr<const void> target;
};

// For fields of numbers and booleans: the write of a script number (a boolean as 1 or 0), for a
// caller that has checked `self`; false, writing nothing, for a number that the general path would
// refuse or read otherwise.
struct DirectSet {
  bool (*number)(const void* target, Object* self, double v) = nullptr;
  std::shared_ptr<const void> target;
  bool boolean = false;  // the field takes a boolean
};

struct FieldInfo {
  std::string name;
  bool is_static = false;
  std::function<Value(Object*)> get;               // null: write-only
  std::function<void(Object*, const Value&)> set;  // null: read-only
  DirectGet direct_get;
  // Set by ClassBuilder::Hot() (and for every field of numbers or value types): a getter that
  // never calls into scripts, which the binding may run from compiled script code.
  bool hot = false;
  ScriptTypeFn type = nullptr;  // for editor annotations
  // Set by ClassBuilder::CallsScripts(): reading or writing it may run a script callback.
  bool calls_scripts = false;
  // Set by ClassBuilder::Stable(): an object-valued getter whose result the binding may remember.
  bool stable = false;
  DirectSet direct_set{};  // plain fields of numbers and booleans
};

using MethodFn = std::function<Value(Object* self, std::span<const Value> args)>;

// For members whose parameters (at most four) and result are all numbers (or no result): the
// same call on plain doubles, so the script binding's hot path skips Value conversion.
struct NumberCall {
  static constexpr size_t kMaxArgs = 4;
  double (*fn)(const void* target, Object* self, const double* args) = nullptr;
  std::shared_ptr<const void> target;
  bool returns = false;
  // The same call for a caller that has checked `self` is of the member's class.
  double (*known)(const void* target, Object* self, const double* args) = nullptr;
  std::shared_ptr<const void> known_target;
};

// A text argument of a direct call, seen in place on the script stack.
struct DirectText {
  const char* data;
  size_t size;
};

// One argument of a direct call, as the script binding read it from its stack.
struct DirectArg {
  union {
    double number;
    bool boolean;
    DirectText text;  // valid for the call only
    Object* object;
    float vec[4];
  };
};

enum class DirectKind : uint8_t { Number, Bool, Text, Object, Vec2, Vec3, Colour, Quat };

// What a direct call gives back, as far as its signature tells.
enum class DirectResult : uint8_t { Other, None, Numbers, Object };

// For members whose parameters (at most eight) are all numbers, booleans, texts, objects or
// value types: the call on arguments read straight from the script stack, without a Value per
// argument, and texts seen in place (a std::string_view parameter copies nothing). `self` must
// already be known to be of the member's class: the binding checks it before the call.
struct DirectCall {
  static constexpr size_t kMaxArgs = 8;
  Value (*fn)(const void* target, Object* self, const DirectArg* args) = nullptr;
  std::shared_ptr<const void> target;
  int arity = 0;
  DirectKind kinds[kMaxArgs] = {};
  DirectResult result = DirectResult::Other;
  // For results of numbers, booleans and value types: the result as up to four doubles in
  // out[0..3], without a Value.
  NumberResult (*numbers)(const void* target, Object* self, const DirectArg* args, double* out) = nullptr;
};

struct MethodInfo {
  std::string name;
  bool is_static = false;
  int arity = -1;  // -1: any number of arguments
  MethodFn call;
  // Bit i set: parameter i takes a number, so the script binding may read it as one directly.
  uint32_t numeric_params = 0;
  NumberCall number;
  DirectCall direct;
  // For editor annotations: each parameter's and the result's script type.
  std::vector<ScriptTypeFn> params;
  ScriptTypeFn result = nullptr;
  // Set by ClassBuilder::Hot(): a query that never calls into scripts.
  bool hot = false;
  // Set by ClassBuilder::CallsScripts(): the call may run a script callback.
  bool calls_scripts = false;
};

class TypeInfo {
 public:
  TypeInfo(std::string full_name, const TypeInfo* base);

  const std::string& full_name() const { return full_name_; }  // "Kelmora.GameFacade"
  const std::string& name() const { return name_; }            // "GameFacade"
  const std::string& ns() const { return ns_; }                // "Kelmora"
  const TypeInfo* base() const { return base_; }
  bool IsSubclassOf(const TypeInfo& other) const;
  bool is_component() const { return add_component != nullptr; }

  // Walks up the hierarchy.
  const FieldInfo* FindField(std::string_view name) const;
  const MethodInfo* FindMethod(std::string_view name, int argc) const;
  bool HasMethod(std::string_view name) const;

  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  std::vector<std::pair<std::string, Value>> constants;
  // Components: attach a new instance to a scene object. Plain classes: construct one.
  std::function<Component*(GameObject&)> add_component;
  std::function<std::shared_ptr<Object>()> create;

 private:
  std::string full_name_, name_, ns_;
  const TypeInfo* base_;
};

template <typename T>
class ClassBuilder;

class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  template <typename T>
  const TypeInfo& Register(const char* full_name);

  // Accepts "Kelmora.GameFacade" or the short "GameFacade".
  const TypeInfo* Find(std::string_view name) const;
  std::vector<const TypeInfo*> All() const;

 private:
  TypeInfo& Add(std::unique_ptr<TypeInfo> info);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::map<std::string, TypeInfo*, std::less<>> by_full_, by_short_;
};

namespace detail {

template <typename A>
Bare<A> Arg(std::span<const Value> args, size_t i) {
  return i < args.size() ? FromValue<A>(args[i]) : FromValue<A>(Value());
}

template <typename R, typename F, typename Tuple, size_t... I>
Value Invoke(F&& f, std::span<const Value> args, Tuple*, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    f(Arg<std::tuple_element_t<I, Tuple>>(args, I)...);
    return Value();
  } else {
    return ToValue(f(Arg<std::tuple_element_t<I, Tuple>>(args, I)...));
  }
}

template <typename T, typename R, typename... A, typename F>
MethodFn MakeMember(F f) {
  return [f](Object* self, std::span<const Value> args) -> Value {
    T* obj = Cast<T>(self);
    if (!obj) throw BindError("method called on a null or wrong object");
    return Invoke<R>(
        [&](auto&&... xs) -> decltype(auto) {
          return std::invoke(f, *obj, std::forward<decltype(xs)>(xs)...);
        },
        args, static_cast<std::tuple<A...>*>(nullptr), std::index_sequence_for<A...>{});
  };
}

template <typename R, typename... A, typename F>
MethodFn MakeStatic(F f) {
  return [f](Object*, std::span<const Value> args) -> Value {
    return Invoke<R>(f, args, static_cast<std::tuple<A...>*>(nullptr), std::index_sequence_for<A...>{});
  };
}

template <typename... A>
constexpr uint32_t NumericMask() {
  uint32_t mask = 0, bit = 1;
  ((mask |= (std::is_arithmetic_v<Bare<A>> && !std::is_same_v<Bare<A>, bool>) ? bit : 0, bit <<= 1), ...);
  return mask;
}

template <typename X>
constexpr bool kNumber = std::is_arithmetic_v<Bare<X>> && !std::is_same_v<Bare<X>, bool>;

// Integers from script numbers: as Value::AsInt takes them (truncated), refusing what no
// integer holds.
[[noreturn]] void ThrowNotAnInteger(double d);
template <typename T>
T IntegerOf(double d) {
  if (!(d > -9.3e18 && d < 9.3e18)) [[unlikely]]
    ThrowNotAnInteger(d);
  return static_cast<T>(static_cast<int64_t>(d));
}

template <typename A>
Bare<A> NumberOf(double d) {
  if constexpr (std::is_floating_point_v<Bare<A>>)
    return static_cast<Bare<A>>(d);
  else
    return IntegerOf<Bare<A>>(d);
}

template <typename R, typename G, typename... A, size_t... I>
double NumberThunk(const void* target, Object* self, const double* args, std::index_sequence<I...>) {
  const G& g = *static_cast<const G*>(target);
  if constexpr (std::is_void_v<R>) {
    g(self, NumberOf<A>(args[I])...);
    return 0;
  } else {
    return static_cast<double>(g(self, NumberOf<A>(args[I])...));
  }
}

template <typename R, typename... A>
constexpr bool kNumberSignature = sizeof...(A) <= NumberCall::kMaxArgs && (kNumber<A> && ...) &&
                                  (std::is_void_v<R> || kNumber<R>);

// `g` takes (Object* self, A...).
template <typename R, typename... A, typename G>
NumberCall MakeNumberCall(G g) {
  NumberCall n;
  n.target = std::make_shared<const G>(std::move(g));
  n.fn = [](const void* t, Object* self, const double* args) {
    return NumberThunk<R, G, A...>(t, self, args, std::index_sequence_for<A...>{});
  };
  n.returns = !std::is_void_v<R>;
  return n;
}

// Empty unless the signature is all numbers.
template <typename T, typename R, typename... A, typename F>
NumberCall NumberMember(F f) {
  if constexpr (kNumberSignature<R, A...>) {
    NumberCall n = MakeNumberCall<R, A...>([f](Object* self, Bare<A>... a) -> R {
      T* obj = Cast<T>(self);
      if (!obj) throw BindError("method called on a null or wrong object");
      return std::invoke(f, *obj, a...);
    });
    NumberCall known = MakeNumberCall<R, A...>(
        [f](Object* self, Bare<A>... a) -> R { return std::invoke(f, *static_cast<T*>(self), a...); });
    n.known = known.fn;
    n.known_target = std::move(known.target);
    return n;
  } else {
    return {};
  }
}

template <typename R, typename... A, typename F>
NumberCall NumberStatic(F f) {
  if constexpr (kNumberSignature<R, A...>) {
    return MakeNumberCall<R, A...>([f](Object*, Bare<A>... a) -> R { return f(a...); });
  } else {
    return {};
  }
}

template <typename A, typename = void>
struct DirectKindOf {
  static constexpr bool ok = false;
};
template <typename A>
struct DirectKindOf<A, std::enable_if_t<kNumber<A>>> {
  static constexpr bool ok = true;
  static constexpr DirectKind kind = DirectKind::Number;
  static Bare<A> From(const DirectArg& a) { return NumberOf<A>(a.number); }
};
template <typename A>
struct DirectKindOf<A, std::enable_if_t<std::is_same_v<Bare<A>, bool>>> {
  static constexpr bool ok = true;
  static constexpr DirectKind kind = DirectKind::Bool;
  static bool From(const DirectArg& a) { return a.boolean; }
};
template <typename A>
struct DirectKindOf<
    A, std::enable_if_t<std::is_same_v<Bare<A>, std::string> || std::is_same_v<Bare<A>, std::string_view>>> {
  static constexpr bool ok = true;
  static constexpr DirectKind kind = DirectKind::Text;
  static Bare<A> From(const DirectArg& a) { return Bare<A>(a.text.data, a.text.size); }
};
template <typename A>
struct DirectKindOf<A, std::enable_if_t<std::is_pointer_v<Bare<A>> &&
                                        std::is_base_of_v<Object, std::remove_pointer_t<Bare<A>>>>> {
  static constexpr bool ok = true;
  static constexpr DirectKind kind = DirectKind::Object;
  static Bare<A> From(const DirectArg& a) {
    using T = std::remove_pointer_t<Bare<A>>;
    if (!a.object) return nullptr;
    T* t = Cast<T>(a.object);
    if (!t) ThrowTypeMismatch(T::StaticType(), a.object);
    return t;
  }
};
template <typename A>
struct DirectKindOf<A, std::enable_if_t<std::is_same_v<Bare<A>, Vector2>>> {
  static constexpr bool ok = true;
  static constexpr DirectKind kind = DirectKind::Vec2;
  static Vector2 From(const DirectArg& a) { return {a.vec[0], a.vec[1]}; }
};
template <typename A>
struct DirectKindOf<A, std::enable_if_t<std::is_same_v<Bare<A>, Vector3>>> {
  static constexpr bool ok = true;
  static constexpr DirectKind kind = DirectKind::Vec3;
  static Vector3 From(const DirectArg& a) { return {a.vec[0], a.vec[1], a.vec[2]}; }
};
template <typename A>
struct DirectKindOf<A, std::enable_if_t<std::is_same_v<Bare<A>, Color>>> {
  static constexpr bool ok = true;
  static constexpr DirectKind kind = DirectKind::Colour;
  static Color From(const DirectArg& a) { return {a.vec[0], a.vec[1], a.vec[2], a.vec[3]}; }
};
template <typename A>
struct DirectKindOf<A, std::enable_if_t<std::is_same_v<Bare<A>, Quaternion>>> {
  static constexpr bool ok = true;
  static constexpr DirectKind kind = DirectKind::Quat;
  static Quaternion From(const DirectArg& a) { return {a.vec[0], a.vec[1], a.vec[2], a.vec[3]}; }
};

template <typename R>
constexpr bool kNumbersResult =
    std::is_arithmetic_v<R> || std::is_same_v<R, Vector2> || std::is_same_v<R, Vector3> ||
    std::is_same_v<R, Color> || std::is_same_v<R, Quaternion>;

template <typename R>
constexpr bool kObjectPointer = std::is_pointer_v<R>&& std::is_base_of_v<Object, std::remove_pointer_t<R>>;

template <typename R>
constexpr DirectResult DirectResultOf() {
  if constexpr (std::is_void_v<R>)
    return DirectResult::None;
  else if constexpr (kNumbersResult<Bare<R>>)
    return DirectResult::Numbers;
  else if constexpr (kObjectPointer<Bare<R>>)
    return DirectResult::Object;
  else
    return DirectResult::Other;
}

template <typename R>
NumberResult ToNumbers(const R& r, double* out) {
  if constexpr (std::is_same_v<R, bool>) {
    out[0] = r ? 1 : 0;
    return kBoolResult;
  } else if constexpr (std::is_arithmetic_v<R>) {
    out[0] = static_cast<double>(r);
    return kNumberResult;
  } else if constexpr (std::is_same_v<R, Vector2>) {
    out[0] = r.x, out[1] = r.y;
    return kVec2Result;
  } else if constexpr (std::is_same_v<R, Vector3>) {
    out[0] = r.x, out[1] = r.y, out[2] = r.z;
    return kVec3Result;
  } else if constexpr (std::is_same_v<R, Color>) {
    out[0] = r.r, out[1] = r.g, out[2] = r.b, out[3] = r.a;
    return kColourResult;
  } else {
    out[0] = r.x, out[1] = r.y, out[2] = r.z, out[3] = r.w;
    return kQuatResult;
  }
}

template <typename... A>
constexpr bool kDirectSignature = sizeof...(A) <= DirectCall::kMaxArgs && (DirectKindOf<A>::ok && ...);

template <typename R, typename G, typename... A, size_t... I>
NumberResult DirectNumbersThunk(const void* target, Object* self, const DirectArg* args, double* out,
                                std::index_sequence<I...>) {
  const G& g = *static_cast<const G*>(target);
  return ToNumbers<Bare<R>>(g(self, DirectKindOf<A>::From(args[I])...), out);
}

template <typename R, typename G, typename... A, size_t... I>
Value DirectThunk(const void* target, Object* self, const DirectArg* args, std::index_sequence<I...>) {
  const G& g = *static_cast<const G*>(target);
  if constexpr (std::is_void_v<R>) {
    g(self, DirectKindOf<A>::From(args[I])...);
    return Value();
  } else {
    return ToValue(g(self, DirectKindOf<A>::From(args[I])...));
  }
}

// `g` takes (Object* self, A...); empty unless every parameter has a direct kind.
template <typename R, typename... A, typename G>
DirectCall MakeDirectCall(G g) {
  DirectCall d;
  if constexpr (kDirectSignature<A...>) {
    d.target = std::make_shared<const G>(std::move(g));
    d.fn = [](const void* t, Object* self, const DirectArg* args) {
      return DirectThunk<R, G, A...>(t, self, args, std::index_sequence_for<A...>{});
    };
    d.arity = static_cast<int>(sizeof...(A));
    size_t i = 0;
    ((d.kinds[i++] = DirectKindOf<A>::kind), ...);
    d.result = DirectResultOf<R>();
    if constexpr (!std::is_void_v<R> && kNumbersResult<Bare<R>>)
      d.numbers = [](const void* t, Object* self, const DirectArg* args, double* out) {
        return DirectNumbersThunk<R, G, A...>(t, self, args, out, std::index_sequence_for<A...>{});
      };
  }
  return d;
}

template <typename T, typename R, typename... A, typename F>
DirectCall DirectMember(F f) {
  if constexpr (kDirectSignature<A...>) {
    return MakeDirectCall<R, A...>([f](Object* self, Bare<A>... a) -> R {
      return std::invoke(f, *static_cast<T*>(self), std::move(a)...);
    });
  } else {
    return {};
  }
}

template <typename R, typename... A, typename F>
DirectCall DirectStatic(F f) {
  if constexpr (kDirectSignature<A...>) {
    return MakeDirectCall<R, A...>([f](Object*, Bare<A>... a) -> R { return f(std::move(a)...); });
  } else {
    return {};
  }
}

// `s` takes (Object*, M); empty unless M is a number or a boolean.
template <typename M, typename S>
DirectSet MakeDirectSet(S s) {
  DirectSet d;
  using B = Bare<M>;
  if constexpr (std::is_arithmetic_v<B>) {
    d.target = std::make_shared<const S>(std::move(s));
    d.boolean = std::is_same_v<B, bool>;
    d.number = [](const void* t, Object* self, double v) {
      const S& set = *static_cast<const S*>(t);
      if constexpr (std::is_same_v<B, bool>) {
        set(self, v != 0);
      } else if constexpr (std::is_floating_point_v<B>) {
        set(self, static_cast<B>(v));
      } else {
        if (!(v > -9.2e18 && v < 9.2e18)) return false;  // the general path's error
        set(self, static_cast<B>(static_cast<int64_t>(v)));
      }
      return true;
    };
  }
  return d;
}

// `g` takes Object* and returns what the member holds.
template <typename G>
DirectGet MakeDirectGet(G g) {
  using R = Bare<decltype(g(nullptr))>;
  DirectGet d;
  d.target = std::make_shared<const G>(std::move(g));
  d.fn = [](const void* t, Object* self) -> Value { return ToValue((*static_cast<const G*>(t))(self)); };
  if constexpr (kNumbersResult<R>) {
    d.numbers = [](const void* t, Object* self, double* out) {
      return ToNumbers<R>((*static_cast<const G*>(t))(self), out);
    };
  } else if constexpr (kObjectPointer<R>) {
    d.object = [](const void* t, Object* self) -> Object* { return (*static_cast<const G*>(t))(self); };
  }
  return d;
}

template <typename F>
struct Signature : Signature<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};

}  // namespace detail

template <typename T>
class ClassBuilder {
 public:
  explicit ClassBuilder(TypeInfo& info) : info_(info) {}

  // A field of a (non-reflected) base struct of T.
  template <typename M, typename B>
  requires(std::is_base_of_v<B, T> && !std::is_same_v<B, T>) ClassBuilder& Field(const char* name,
                                                                                 M B::*base_member) {
    return Field(name, static_cast<M T::*>(base_member));
  }
  template <typename M>
  ClassBuilder& Field(const char* name, M T::*member) {
    info_.fields.push_back({name, false, [member](Object* o) { return ToValue(Self(o)->*member); },
                            [member](Object* o, const Value& v) { Self(o)->*member = FromValue<M>(v); },
                            detail::MakeDirectGet([member](Object* o) -> M { return Known(o)->*member; }),
                            kPlainData<M>});
    info_.fields.back().type = &ScriptTypeName<M>;
    info_.fields.back().direct_set =
        detail::MakeDirectSet<M>([member](Object* o, Bare<M> v) { Known(o)->*member = v; });
    last_ = Last::Field;
    return *this;
  }
  template <typename M>
  ClassBuilder& ReadOnlyField(const char* name, M T::*member) {
    info_.fields.push_back({name, false, [member](Object* o) { return ToValue(Self(o)->*member); }, nullptr,
                            detail::MakeDirectGet([member](Object* o) -> M { return Known(o)->*member; }),
                            kPlainData<M>});
    info_.fields.back().type = &ScriptTypeName<M>;
    last_ = Last::Field;
    return *this;
  }
  // getter: R (T::*)() const or any callable taking T&; setter likewise, or nullptr.
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Property(const char* name, G getter, S setter = nullptr) {
    FieldInfo f{name, false, [getter](Object* o) { return ToValue(std::invoke(getter, *Self(o))); }, nullptr,
                detail::MakeDirectGet([getter](Object* o) { return std::invoke(getter, *Known(o)); })};
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      f.set = [setter](Object* o, const Value& v) {
        using Args = typename detail::Signature<S>::Args;
        using Arg = std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>;
        std::invoke(setter, *Self(o), FromValue<Arg>(v));
      };
    }
    info_.fields.push_back(std::move(f));
    info_.fields.back().type = &ScriptTypeName<std::invoke_result_t<G, T&>>;
    last_ = Last::Field;
    return *this;
  }
  template <typename M>
  ClassBuilder& StaticField(const char* name, M* ptr) {
    info_.fields.push_back({name, true, [ptr](Object*) { return ToValue(*ptr); },
                            [ptr](Object*, const Value& v) { *ptr = FromValue<M>(v); },
                            detail::MakeDirectGet([ptr](Object*) -> M { return *ptr; }), kPlainData<M>});
    info_.fields.back().type = &ScriptTypeName<M>;
    last_ = Last::Field;
    return *this;
  }
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& StaticProperty(const char* name, G getter, S setter = nullptr) {
    FieldInfo f{name, true, [getter](Object*) { return ToValue(getter()); }, nullptr,
                detail::MakeDirectGet([getter](Object*) { return getter(); })};
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      using Arg = std::tuple_element_t<0, typename detail::Signature<S>::Args>;
      f.set = [setter](Object*, const Value& v) { setter(FromValue<Arg>(v)); };
    }
    info_.fields.push_back(std::move(f));
    info_.fields.back().type = &ScriptTypeName<std::invoke_result_t<G>>;
    last_ = Last::Field;
    return *this;
  }
  // Marks the member declared last (a property or field read, or a method) as hot: it never
  // calls into scripts, blocks or changes scene state, so the binding may run it from compiled
  // script code. Getters of numbers, booleans, value types and objects are hot unless declared
  // CallsScripts(); a method is hot only when marked so (queries: sibling index, random
  // numbers, settings reads) and when it takes numbers, booleans and texts (at most four, two
  // texts) and gives nothing, numbers, booleans, value types or an object.
  ClassBuilder& Hot() {
    if (last_ == Last::Field) info_.fields.back().hot = true;
    if (last_ == Last::Method) info_.methods.back().hot = true;
    return *this;
  }
  // Marks the member declared last as one whose getter may run a script callback: the binding
  // then always reads it through the Lua API.
  ClassBuilder& CallsScripts() {
    if (last_ == Last::Field) info_.fields.back().calls_scripts = true;
    if (last_ == Last::Method) info_.methods.back().calls_scripts = true;
    return *this;
  }
  // Marks the object-valued property declared last as stable: what it gives changes only where
  // host code calls MarkReferencesChanged() (engine/core/reference_changes.h), through its setter
  // from scripts, or when the result or the object itself is destroyed or unloaded. The binding
  // then remembers the result between reads. Never for a property whose value host code can
  // change otherwise (a public field, a setter that does not mark the change).
  ClassBuilder& Stable() {
    if (last_ == Last::Field) info_.fields.back().stable = true;
    return *this;
  }
  ClassBuilder& Constant(const char* name, Value v) {
    info_.constants.emplace_back(name, std::move(v));
    return *this;
  }

  template <typename R, typename C, typename... A>
  ClassBuilder& Method(const char* name, R (C::*fn)(A...)) {
    AddMethod(name, false, sizeof...(A), detail::MakeMember<T, R, A...>(fn), detail::NumericMask<A...>(),
              detail::NumberMember<T, R, A...>(fn), detail::DirectMember<T, R, A...>(fn));
    return Typed<R, A...>();
  }
  template <typename R, typename C, typename... A>
  ClassBuilder& Method(const char* name, R (C::*fn)(A...) const) {
    AddMethod(name, false, sizeof...(A), detail::MakeMember<T, R, A...>(fn), detail::NumericMask<A...>(),
              detail::NumberMember<T, R, A...>(fn), detail::DirectMember<T, R, A...>(fn));
    return Typed<R, A...>();
  }
  // A lambda whose first parameter is T&.
  template <typename F>
  ClassBuilder& MethodFn(const char* name, F f) {
    using Sig = detail::Signature<F>;
    return LambdaMethod(name, f, static_cast<typename Sig::Args*>(nullptr),
                        static_cast<typename Sig::Ret*>(nullptr));
  }
  template <typename R, typename... A>
  ClassBuilder& StaticMethod(const char* name, R (*fn)(A...)) {
    AddMethod(name, true, sizeof...(A), detail::MakeStatic<R, A...>(fn), detail::NumericMask<A...>(),
              detail::NumberStatic<R, A...>(fn), detail::DirectStatic<R, A...>(fn));
    return Typed<R, A...>();
  }
  template <typename F>
  ClassBuilder& StaticMethodFn(const char* name, F f) {
    using Sig = detail::Signature<F>;
    return StaticLambda(name, f, static_cast<typename Sig::Args*>(nullptr),
                        static_cast<typename Sig::Ret*>(nullptr));
  }
  // Raw access for variadic members: receives the arguments as they came.
  ClassBuilder& RawMethod(const char* name, bool is_static, engine::MethodFn fn) {
    return AddMethod(name, is_static, -1, std::move(fn));
  }

 private:
  template <typename F, typename Self_, typename... A, typename R>
  ClassBuilder& LambdaMethod(const char* name, F f, std::tuple<Self_, A...>*, R*) {
    auto member = [f](T& self, A... a) -> R { return f(self, std::forward<A>(a)...); };
    AddMethod(name, false, sizeof...(A), detail::MakeMember<T, R, A...>(member), detail::NumericMask<A...>(),
              detail::NumberMember<T, R, A...>(member), detail::DirectMember<T, R, A...>(member));
    return Typed<R, A...>();
  }
  template <typename F, typename... A, typename R>
  ClassBuilder& StaticLambda(const char* name, F f, std::tuple<A...>*, R*) {
    AddMethod(name, true, sizeof...(A), detail::MakeStatic<R, A...>(f), detail::NumericMask<A...>(),
              detail::NumberStatic<R, A...>(f), detail::DirectStatic<R, A...>(f));
    return Typed<R, A...>();
  }
  ClassBuilder& AddMethod(const char* name, bool is_static, int arity, engine::MethodFn fn,
                          uint32_t numeric = 0, NumberCall number = {}, DirectCall direct = {}) {
    info_.methods.push_back(
        {name, is_static, arity, std::move(fn), numeric, std::move(number), std::move(direct), {}, nullptr});
    last_ = Last::Method;
    return *this;
  }
  template <typename R, typename... A>
  ClassBuilder& Typed() {
    auto& m = info_.methods.back();
    m.params = {&ScriptTypeName<A>...};
    m.result = &ScriptTypeName<R>;
    return *this;
  }
  static T* Self(Object* o) {
    T* t = Cast<T>(o);
    if (!t) throw BindError("member accessed on a null or wrong object");
    return t;
  }
  // For direct getters, whose caller has checked the object.
  static T* Known(Object* o) { return static_cast<T*>(o); }
  enum class Last { None, Field, Method };
  // Reading a field of numbers or value types runs no code of the class: always hot.
  template <typename M>
  static constexpr bool kPlainData = detail::kNumbersResult<M>;
  TypeInfo& info_;
  Last last_ = Last::None;
};

template <typename T>
concept Reflectable = requires(ClassBuilder<T>& b) {
  T::Reflect(b);
};

template <typename T>
const TypeInfo& TypeRegistry::Register(const char* full_name) {
  const TypeInfo* base = nullptr;
  if constexpr (!std::is_same_v<T, Object>) base = &T::Super::StaticType();
  auto info = std::make_unique<TypeInfo>(full_name, base);
  if constexpr (std::is_base_of_v<Component, T> && std::is_default_constructible_v<T> &&
                !std::is_abstract_v<T>) {
    info->add_component = [](GameObject& go) -> Component* { return AddComponentTo<T>(go); };
  } else if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T> &&
                       !std::is_base_of_v<Component, T>) {
    info->create = [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); };
  }
  TypeInfo& added = Add(std::move(info));
  if constexpr (Reflectable<T>) {
    ClassBuilder<T> b(added);
    T::Reflect(b);
  }
  return added;
}

}  // namespace engine

#define ENGINE_OBJECT(Type, Base)                \
 public:                                         \
  using Super = Base;                            \
  static const ::engine::TypeInfo& StaticType(); \
  const ::engine::TypeInfo& GetType() const override { return StaticType(); }

#define ENGINE_DEFINE_TYPE(Type, FullName)                                                               \
  const ::engine::TypeInfo& Type::StaticType() {                                                         \
    static const ::engine::TypeInfo& info = ::engine::TypeRegistry::Instance().Register<Type>(FullName); \
    return info;                                                                                         \
  }
