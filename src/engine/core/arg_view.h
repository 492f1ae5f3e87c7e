#pragma once
// A host value passed to a script call without owning anything: a number, a boolean, a view of
// a text, an object, or a borrowed Value. A sender builds a list of these on its stack for every
// call (an event per network message), so passing costs neither an allocation nor a copy of a
// text beyond the one into Lua. The viewed text and objects must outlive the call.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/value.h"

namespace engine {

// Values a script call left on its own stack, passed on without converting them (a script sending
// an event to the scripts' dispatcher). Only the binding that made them can push them as they are;
// anyone else asks for the owning Value.
class ScriptSlots {
 public:
  virtual Value ToValue(int index) const = 0;
  // What made them (the binding's tag of its script state).
  const void* owner() const { return owner_; }

 protected:
  explicit ScriptSlots(const void* owner) : owner_(owner) {}
  ~ScriptSlots() = default;

 private:
  const void* owner_;
};

class ArgView {
 public:
  enum Kind : uint8_t { Nil, Number, Bool, Text, Instance, Borrowed, Slot };

  ArgView() = default;
  ArgView(std::nullptr_t) {}
  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) ArgView(T n)
      : kind_(Number), number_(static_cast<double>(n)) {}
  ArgView(bool b) : kind_(Bool), boolean_(b) {}
  ArgView(std::string_view s) : kind_(Text), text_{s.data(), s.size()} {}
  ArgView(const std::string& s) : ArgView(std::string_view(s)) {}
  ArgView(const char* s) : ArgView(std::string_view(s)) {}
  ArgView(Object* o) : kind_(o ? Instance : Nil), object_(o) {}
  ArgView(const Value& v) : kind_(Borrowed), value_(&v) {}
  ArgView(const ScriptSlots& slots, int index) : kind_(Slot), slot_{&slots, index} {}

  Kind kind() const { return kind_; }
  double number() const { return number_; }
  bool boolean() const { return boolean_; }
  std::string_view text() const { return {text_.data, text_.size}; }
  Object* object() const { return object_; }
  const Value& value() const { return *value_; }
  const ScriptSlots& slots() const { return *slot_.slots; }
  int slot() const { return slot_.index; }

  // The same value as an owning Value (for callees that are not Lua functions).
  Value ToValue() const {
    switch (kind_) {
      case Number:
        return Value(number_);
      case Bool:
        return Value(boolean_);
      case Text:
        return Value(std::string(text()));
      case Instance:
        return Value(object_);
      case Borrowed:
        return *value_;
      case Slot:
        return slot_.slots->ToValue(slot_.index);
      default:
        return {};
    }
  }

 private:
  // Named outside the union: a type declared inside an anonymous union is a compiler extension.
  struct TextSpan {
    const char* data;
    size_t size;
  };
  struct SlotRef {
    const ScriptSlots* slots;
    int index;
  };
  Kind kind_ = Nil;
  union {
    double number_ = 0;
    bool boolean_;
    TextSpan text_;
    Object* object_;
    const Value* value_;
    SlotRef slot_;
  };
};

// A callee that takes borrowed arguments as they are (a script function): the event bus's path.
class EventCallee {
 public:
  virtual ~EventCallee() = default;
  virtual void CallEvent(std::string_view name, const Value& sender, std::span<const ArgView> args) = 0;
};

}  // namespace engine
