#pragma once
// A string-keyed dictionary of values that host and scripts share by reference (scripts see
// Engine.Dictionary: Count, ContainsKey, Get, Add, Set, Remove, Clear, Keys).
#include <map>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "engine/core/value.h"

namespace engine {

class Dictionary : public Object {
  ENGINE_OBJECT(Dictionary, Object)

 public:
  int Count() const { return static_cast<int>(items_.size()); }
  bool ContainsKey(const std::string& key) const { return items_.count(key) != 0; }
  // Nil when absent.
  Value Get(const std::string& key) const;
  // A key already present throws std::invalid_argument; the first value stays.
  void Add(const std::string& key, const Value& value);
  void Set(const std::string& key, const Value& value) { items_[key] = value; }
  bool Remove(const std::string& key) { return items_.erase(key) != 0; }
  void Clear() { items_.clear(); }
  std::vector<std::string> Keys() const;
  const std::map<std::string, Value>& items() const { return items_; }

  static void Reflect(ClassBuilder<Dictionary>& c);

 private:
  std::map<std::string, Value> items_;
};

}  // namespace engine
