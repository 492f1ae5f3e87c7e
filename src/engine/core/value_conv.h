/*
 * Maps C++ types to and from Value at compile time, through one ValueConv specialization per type
 * or family of types. ToValue and FromValue strip references and const from the type and pick the
 * specialization; To wraps a C++ value, and From unwraps one or throws BindError through the Value
 * accessors or a type mismatch through ThrowTypeMismatch. Containers and handles build on the
 * conversions of their element types, so a new type needs only its own specialization to work
 * inside a vector.
 */
#pragma once
// Conversions between C++ types and Value, used by the reflection builders.
#include <concepts>
#include <functional>
#include <string_view>
#include <type_traits>

#include "engine/core/value.h"

namespace engine {

// Left undefined, so using an unsupported type fails to compile. The second parameter is there for
// the enable_if conditions below.
template <typename T, typename = void>
struct ValueConv;

class TypeInfo;
[[noreturn]] void ThrowTypeMismatch(const TypeInfo& want, const Object* got);

// Passes the value through unchanged, for members that take or return any kind.
template <>
struct ValueConv<Value> {
  static Value To(const Value& v) { return v; }
  static Value From(const Value& v) { return v; }
};

template <>
struct ValueConv<bool> {
  static Value To(bool b) { return b; }
  static bool From(const Value& v) { return v.AsBool(); }
};

template <typename T>
struct ValueConv<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  // The cast selects the int64_t constructor; an unsigned argument would be ambiguous among the
  // numeric ones. A uint64_t above the int64_t range is stored as a negative number and comes back
  // unchanged.
  static Value To(T i) { return static_cast<int64_t>(i); }
  static T From(const Value& v) { return static_cast<T>(v.AsInt()); }
};

// Enums cross as their integer value, not by name.
template <typename T>
struct ValueConv<T, std::enable_if_t<std::is_enum_v<T>>> {
  static Value To(T e) { return static_cast<int64_t>(e); }
  static T From(const Value& v) { return static_cast<T>(v.AsInt()); }
};

template <typename T>
struct ValueConv<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static Value To(T d) { return static_cast<double>(d); }
  static T From(const Value& v) {
    // Numbers are the common case on the script path; keep it inline.
    if (auto* d = std::get_if<double>(&v.storage())) return static_cast<T>(*d);
    // Reached for integers, which convert, for nil, which gives 0, and for other kinds, which
    // throw.
    return static_cast<T>(v.AsNumber());
  }
};

template <>
struct ValueConv<std::string> {
  static Value To(std::string s) { return Value(std::move(s)); }
  static std::string From(const Value& v) { return v.AsString(); }
};

// A view into the Value's text: valid while that Value lives (the arguments of one call).
template <>
struct ValueConv<std::string_view> {
  static Value To(std::string_view s) { return Value(std::string(s)); }
  // For nil the view is of AsString's static empty string, so it stays valid as well.
  static std::string_view From(const Value& v) { return v.AsString(); }
};

template <typename T>
struct ValueConv<T, std::enable_if_t<std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                                     std::is_same_v<T, Color> || std::is_same_v<T, Quaternion>>> {
  static Value To(T v) { return v; }
  // Nil gives a default-constructed T. Otherwise the kind must match exactly: a Vector2 is not
  // widened to a Vector3.
  static T From(const Value& v) { return v.is_nil() ? T{} : v.As<T>(); }
};

template <typename T>
struct ValueConv<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  // The resulting reference has no keep, so it does not hold the object alive.
  static Value To(T* o) { return Value(static_cast<Object*>(o)); }
  static T* From(const Value& v) {
    Object* o = v.AsObject();
    if (!o) return nullptr;
    T* t = Cast<T>(o);
    // Null passes through above; a live object of another class is an error and not a null.
    if (!t) ThrowTypeMismatch(T::StaticType(), o);
    return t;
  }
};

template <typename T>
struct ValueConv<Handle<T>> {
  // A handle whose object is gone becomes nil.
  static Value To(const Handle<T>& h) { return Value(static_cast<Object*>(h.get())); }
  static Handle<T> From(const Value& v) { return Handle<T>(ValueConv<T*>::From(v)); }
};

template <typename T>
struct ValueConv<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static Value To(const std::shared_ptr<T>& p) {
    if (!p) return Value();
    // Stores the shared pointer along with the handle, so the object lives at least as long as the
    // Value.
    return Value(ObjectRef{Handle<Object>(p.get()), p});
  }
  static std::shared_ptr<T> From(const Value& v) {
    const ObjectRef* r = v.AsObjectRef();
    // Shared ownership can only come from a reference that carries keep. One made from a raw
    // pointer throws here even when the type is right, unless it is nil.
    if (!r || !r->keep) {
      if (v.is_nil()) return nullptr;
      ThrowTypeMismatch(T::StaticType(), r ? r->get() : nullptr);
    }
    // Called only for its throw: static_pointer_cast below does no check at run time.
    ValueConv<T*>::From(v);  // type check
    return std::static_pointer_cast<T>(r->keep);
  }
};

template <>
struct ValueConv<Callback> {
  static Value To(const Callback& c) { return Value(std::static_pointer_cast<ScriptRef>(c)); }
  static Callback From(const Value& v) { return v.AsCallback(); }
};

template <>
struct ValueConv<std::shared_ptr<ScriptRef>> {
  static Value To(const std::shared_ptr<ScriptRef>& s) { return Value(s); }
  static std::shared_ptr<ScriptRef> From(const Value& v) { return v.AsScript(); }
};

template <typename T>
struct ValueConv<std::vector<T>> {
  static Value To(const std::vector<T>& xs) {
    ValueArray a;
    a.reserve(xs.size());
    for (const auto& x : xs) a.push_back(ValueConv<T>::To(x));
    return Value(std::move(a));
  }
  // Accepts an array, a script table that is a list, or nil, which gives an empty vector. One
  // element that does not convert makes the whole call throw.
  static std::vector<T> From(const Value& v) {
    std::vector<T> out;
    std::shared_ptr<ValueArray> list;
    if (v.kind() == Value::Script) {
      list = v.AsScript()->ToArray();
      if (!list) throw BindError("expected a list, got a script value");
    }
    // list stays in scope so a table's converted elements live through the loop.
    for (const auto& x : list ? *list : v.AsArray()) out.push_back(ValueConv<T>::From(x));
    return out;
  }
};

// Lets a parameter declared as const std::string& use the std::string conversion.
template <typename T>
using Bare = std::remove_cvref_t<T>;

template <typename T>
Value ToValue(T&& t) {
  return ValueConv<Bare<T>>::To(std::forward<T>(t));
}
// Returns by value even when T is a reference, so nothing refers into v except a string_view.
template <typename T>
Bare<T> FromValue(const Value& v) {
  return ValueConv<Bare<T>>::From(v);
}

}  // namespace engine
