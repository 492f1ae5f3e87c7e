#pragma once
// Value: what crosses between the reflection registry, scene data and the script binding.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Value;

// A reference the scripting side keeps alive for the host (a table, a function).
class ScriptRef {
 public:
  virtual ~ScriptRef() = default;
  // A script table's array part, for host members that take a list; null when not a list.
  virtual std::shared_ptr<std::vector<Value>> ToArray() const { return nullptr; }
  // A script table's field (its metatable's too); nil for anything else.
  virtual Value Get(const std::string& key) const;
};

// Something the host can call back: a Lua function turned into a host callback, or native code.
class Callable : public ScriptRef {
 public:
  virtual Value Call(std::span<const Value> args) = 0;
  // Calls with (name, sender, args...). The default assembles the arguments for Call; a script
  // function overrides it to pass them on without copying (the event bus's hot path).
  virtual void CallEvent(std::string_view name, const Value& sender, std::span<const Value> args);
};
using Callback = std::shared_ptr<Callable>;

// A reference to an engine object. World-owned objects are held weakly (through the handle);
// plain shared objects (timers, records) are also kept alive by `keep`.
struct ObjectRef {
  Handle<Object> handle;
  std::shared_ptr<Object> keep;
  Object* get() const { return handle.get(); }
};

using ValueArray = std::vector<Value>;

class Value {
 public:
  using Storage =
      std::variant<std::monostate, bool, int64_t, double, std::string, ObjectRef, Vector2, Vector3, Color,
                   Quaternion, std::shared_ptr<ValueArray>, std::shared_ptr<ScriptRef>>;
  enum Kind { Nil, Bool, Int, Number, String, Object, Vec2, Vec3, Colour, Quat, Array, Script };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(int64_t{i}) {}
  Value(int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(float f) : v_(double{f}) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(ObjectRef r) : v_(std::move(r)) {}
  Value(engine::Object* o) {
    if (o) v_ = ObjectRef{Handle<engine::Object>(o), nullptr};
  }
  Value(Vector2 v) : v_(v) {}
  Value(Vector3 v) : v_(v) {}
  Value(Color c) : v_(c) {}
  Value(Quaternion q) : v_(q) {}
  Value(ValueArray a) : v_(std::make_shared<ValueArray>(std::move(a))) {}
  Value(std::shared_ptr<ValueArray> a) : v_(std::move(a)) {}
  Value(std::shared_ptr<ScriptRef> s) : v_(std::move(s)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_nil() const { return kind() == Nil || (kind() == Object && !std::get<ObjectRef>(v_).get()); }
  bool is_number() const { return kind() == Int || kind() == Number; }
  const Storage& storage() const { return v_; }

  bool AsBool() const;
  int64_t AsInt() const;
  double AsNumber() const;
  const std::string& AsString() const;
  engine::Object* AsObject() const;
  const ObjectRef* AsObjectRef() const { return std::get_if<ObjectRef>(&v_); }
  const ValueArray& AsArray() const;
  std::shared_ptr<ScriptRef> AsScript() const;
  Callback AsCallback() const;
  template <typename T>
  const T& As() const;

  // Text form for logs and tests.
  std::string ToString() const;
  static const char* KindName(Kind k);

 private:
  Storage v_;
};

// Thrown when a value does not convert to what a host member expects. The binding turns it into
// one script error at its boundary.
class BindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <typename T>
const T& Value::As() const {
  if (auto* p = std::get_if<T>(&v_)) return *p;
  throw BindError("unexpected value kind " + std::string(KindName(kind())));
}

}  // namespace engine
