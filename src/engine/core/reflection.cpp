/*
 * Holds type descriptions in a registry that owns them and indexes them by full and short name.
 * Lookups of members start at the type itself and climb the base chain, so a derived declaration
 * hides a base one of the same name. Conversion failures surface as BindError.
 */
#include "engine/core/reflection.h"

#include <cmath>

namespace engine {

namespace detail {
void ThrowNotAnInteger(double d) {
  throw BindError(std::isfinite(d) ? "expected an integer, got a number out of range"
                                   : "expected finite number, got number");
}
}  // namespace detail

void ThrowTypeMismatch(const TypeInfo& want, const Object* got) {
  throw BindError("expected " + want.name() + ", got " +
                  (got ? got->GetType().name() : std::string("a plain value")));
}

TypeInfo::TypeInfo(std::string full_name, const TypeInfo* base)
    : full_name_(std::move(full_name)), base_(base) {
  // Splits at the last dot: "A.B.C" gives the name "C" and the namespace "A.B".
  auto dot = full_name_.rfind('.');
  name_ = dot == std::string::npos ? full_name_ : full_name_.substr(dot + 1);
  ns_ = dot == std::string::npos ? "" : full_name_.substr(0, dot);
}

bool TypeInfo::IsSubclassOf(const TypeInfo& other) const {
  // Compares addresses, not names, and counts a type as a subclass of itself.
  for (const TypeInfo* t = this; t; t = t->base_)
    if (t == &other) return true;
  return false;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    for (const auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n, int argc) const {
  const MethodInfo* any = nullptr;
  for (const TypeInfo* t = this; t; t = t->base_)
    for (const auto& m : t->methods) {
      if (m.name != n) continue;
      if (m.arity == argc) return &m;
      // No exact arity yet: keep the first match by name, but let a variadic one replace it. With
      // overloads of 1 and 2 parameters, a call with 3 gets whichever was declared first, so
      // callers can't assume the arity fits.
      if (!any || m.arity == -1) any = &m;
    }
  return any;
}

bool TypeInfo::HasMethod(std::string_view n) const { return FindMethod(n, -1) != nullptr; }

TypeRegistry& TypeRegistry::Instance() {
  static TypeRegistry registry;
  return registry;
}

TypeInfo& TypeRegistry::Add(std::unique_ptr<TypeInfo> info) {
  TypeInfo& ref = *info;
  by_full_[ref.full_name()] = &ref;
  // emplace keeps the first type under a shared short name, while a repeated full name above takes
  // the newest.
  by_short_.emplace(ref.name(), &ref);
  types_.push_back(std::move(info));
  return ref;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  if (auto it = by_full_.find(name); it != by_full_.end()) return it->second;
  if (auto it = by_short_.find(name); it != by_short_.end()) return it->second;
  return nullptr;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
  std::vector<const TypeInfo*> out;
  for (const auto& t : types_) out.push_back(t.get());
  return out;
}

}  // namespace engine
