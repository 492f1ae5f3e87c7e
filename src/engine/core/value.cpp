/*
 * Converts a Value to the C++ type a host member wants, or throws BindError naming the wanted and
 * the actual kind. Nil is accepted by these As functions and becomes false, zero, an empty string
 * or array, or null, so an omitted argument works as a default. Other conversions are few and
 * differ per function. ToString covers each kind and does not throw for a mismatch.
 */
#include "engine/core/value.h"

#include <fmt/format.h>

#include <cmath>

namespace engine {

// Indexed by Kind, so the names must stay in the order of the enum, which in turn follows the
// variant's alternatives.
const char* Value::KindName(Kind k) {
  static const char* names[] = {"nil",     "boolean", "integer", "number",     "string", "object",
                                "Vector2", "Vector3", "Color",   "Quaternion", "array",  "script value"};
  return names[k];
}

namespace {
// Being noreturn, it lets the callers end on it without a return value.
[[noreturn]] void Mismatch(const char* want, Value::Kind got) {
  throw BindError(fmt::format("expected {}, got {}", want, Value::KindName(got)));
}
}  // namespace

bool Value::AsBool() const {
  switch (kind()) {
    case Nil:
      return false;
    case Bool:
      return std::get<bool>(v_);
    case Object:
      // An object reference is true while its object can still be reached. Numbers and strings are
      // not tested for truth but rejected.
      return std::get<ObjectRef>(v_).get() != nullptr;
    default:
      Mismatch("boolean", kind());
  }
}

int64_t Value::AsInt() const {
  switch (kind()) {
    case Nil:
      return 0;
    case Int:
      return std::get<int64_t>(v_);
    case Number: {
      double d = std::get<double>(v_);
      // NaN and infinity have no integer value, so they are refused before the cast.
      if (!std::isfinite(d)) Mismatch("finite number", kind());
      // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<int64_t>(d);
    }
    case Bool:
      return std::get<bool>(v_) ? 1 : 0;
    default:
      Mismatch("integer", kind());
  }
}

// Takes integers too but, unlike AsInt, rejects booleans.
double Value::AsNumber() const {
  switch (kind()) {
    case Nil:
      return 0;
    case Int:
      return static_cast<double>(std::get<int64_t>(v_));
    case Number:
      return std::get<double>(v_);
    default:
      Mismatch("number", kind());
  }
}

const std::string& Value::AsString() const {
  // The result is a reference, so nil needs an empty string that outlives the call; AsArray does
  // the same.
  static const std::string empty;
  if (kind() == Nil) return empty;
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  Mismatch("string", kind());
}

engine::Object* Value::AsObject() const {
  if (kind() == Nil) return nullptr;
  if (auto* r = std::get_if<ObjectRef>(&v_)) return r->get();
  Mismatch("object", kind());
}

const ValueArray& Value::AsArray() const {
  static const ValueArray empty;
  if (kind() == Nil) return empty;
  if (auto* a = std::get_if<std::shared_ptr<ValueArray>>(&v_)) return **a;
  Mismatch("array", kind());
}

std::shared_ptr<ScriptRef> Value::AsScript() const {
  if (kind() == Nil) return nullptr;
  if (auto* s = std::get_if<std::shared_ptr<ScriptRef>>(&v_)) return *s;
  Mismatch("function or table", kind());
}

// Defined here because the header declares ScriptRef before Value is a complete type.
Value ScriptRef::Get(const std::string&) const { return {}; }

Callback Value::AsCallback() const {
  auto s = AsScript();
  if (!s) return nullptr;
  // A script value may be a table or a function; only one that is Callable passes.
  auto c = std::dynamic_pointer_cast<Callable>(s);
  if (!c) Mismatch("function", kind());
  return c;
}

void Callable::CallEvent(std::string_view name, const Value& sender, std::span<const Value> args) {
  std::vector<Value> all;
  // Two extra places for the name and the sender, which come before the arguments. The result of
  // Call is dropped.
  all.reserve(args.size() + 2);
  all.emplace_back(std::string(name));
  all.push_back(sender);
  all.insert(all.end(), args.begin(), args.end());
  Call(all);
}

std::string Value::ToString() const {
  switch (kind()) {
    case Nil:
      return "nil";
    case Bool:
      return std::get<bool>(v_) ? "true" : "false";
    case Int:
      return std::to_string(std::get<int64_t>(v_));
    case Number:
      return fmt::format("{}", std::get<double>(v_));
    case String:
      return std::get<std::string>(v_);
    case Object: {
      auto* o = std::get<ObjectRef>(v_).get();
      return o ? o->name() : "null";
    }
    case Vec2: {
      auto v = std::get<Vector2>(v_);
      return fmt::format("({}, {})", v.x, v.y);
    }
    case Vec3: {
      auto v = std::get<Vector3>(v_);
      return fmt::format("({}, {}, {})", v.x, v.y, v.z);
    }
    case Colour: {
      auto c = std::get<Color>(v_);
      return fmt::format("RGBA({}, {}, {}, {})", c.r, c.g, c.b, c.a);
    }
    case Quat: {
      auto q = std::get<Quaternion>(v_);
      return fmt::format("({}, {}, {}, {})", q.x, q.y, q.z, q.w);
    }
    case Array:
      // Prints only the length, so nested arrays are not walked.
      return fmt::format("array[{}]", std::get<std::shared_ptr<ValueArray>>(v_)->size());
    case Script:
      return "script value";
  }
  return "?";
}

}  // namespace engine
