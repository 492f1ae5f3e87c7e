/*
 * Picks a type's script name at compile time and returns it as a string. ScriptTypeName strips
 * references and const, then asks ScriptTypeOf; the specializations for wrappers call
 * ScriptTypeName again on the type inside, so names build up by nesting. A
 * std::vector<std::optional<int>> becomes "integer", then "integer?", then "integer?[]".
 */
#pragma once
// What a C++ parameter, result or field looks like to a script, for generated editor annotations:
// Lua's own type names ("number", "string", ...) or a registry class's full name.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/value.h"

namespace engine {

using ScriptTypeFn = std::string (*)();

// Declared ahead of its body because the specializations below call it, while the body needs them.
template <typename T>
std::string ScriptTypeName();

namespace detail {
template <typename T>
struct ScriptTypeOf {
  static std::string Name() {
    if constexpr (std::is_void_v<T>) {
      return "nil";
    } else if constexpr (std::is_same_v<T, bool>) {
      // bool also counts as integral, so it must be tested before the next branch or it would be
      // named "integer".
      return "boolean";
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      return "integer";
    } else if constexpr (std::is_floating_point_v<T>) {
      return "number";
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                         std::is_same_v<T, const char*>) {
      return "string";
    } else if constexpr (std::is_same_v<T, Vector2>) {
      return "engine.Vector2";
    } else if constexpr (std::is_same_v<T, Vector3>) {
      return "engine.Vector3";
    } else if constexpr (std::is_same_v<T, Color>) {
      return "engine.Color";
    } else if constexpr (std::is_same_v<T, Quaternion>) {
      return "engine.Quaternion";
    } else if constexpr (std::is_same_v<T, Callback>) {
      return "function";
    } else if constexpr (std::is_same_v<T, ValueArray>) {
      return "any[]";
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>) {
      // Const is dropped from the pointed-to class, so T* and const T* give the same name.
      return std::remove_cv_t<std::remove_pointer_t<T>>::StaticType().full_name();
    } else {
      return "any";
    }
  }
};
template <typename T>
struct ScriptTypeOf<Handle<T>> {
  static std::string Name() { return ScriptTypeName<T*>(); }
};
template <typename T>
struct ScriptTypeOf<std::shared_ptr<T>> {
  static std::string Name() {
    // Outside the Object hierarchy there is no StaticType() to ask, hence "any".
    if constexpr (std::is_base_of_v<Object, T>) return ScriptTypeName<T*>();
    return "any";
  }
};
template <typename T>
struct ScriptTypeOf<std::vector<T>> {
  static std::string Name() { return ScriptTypeName<T>() + "[]"; }
};
template <typename T>
struct ScriptTypeOf<std::optional<T>> {
  static std::string Name() { return ScriptTypeName<T>() + "?"; }
};
}  // namespace detail

template <typename T>
std::string ScriptTypeName() {
  // Without the stripping, a const std::string& parameter would match no is_same test and end up
  // as "any".
  return detail::ScriptTypeOf<std::remove_cvref_t<T>>::Name();
}

}  // namespace engine
