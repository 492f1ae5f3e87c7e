/*
 * Implements the lookup, insertion and script binding of a string-keyed map. The map is ordered,
 * so Keys lists the keys sorted, whatever order they were added in.
 */
#include "engine/core/dictionary.h"

#include <stdexcept>

namespace engine {

ENGINE_DEFINE_TYPE(Dictionary, "engine.Dictionary")

Value Dictionary::Get(const std::string& key) const {
  auto it = items_.find(key);
  // A stored nil and an absent key look alike here; ContainsKey tells them apart.
  return it == items_.end() ? Value() : it->second;
}

void Dictionary::Add(const std::string& key, const Value& value) {
  // emplace leaves an existing entry untouched, whereas Set overwrites it.
  if (!items_.emplace(key, value).second)
    throw std::invalid_argument("the key '" + key + "' was already added");
}

std::vector<std::string> Dictionary::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(items_.size());
  for (const auto& [k, v] : items_) keys.push_back(k);
  return keys;
}

void Dictionary::Reflect(ClassBuilder<Dictionary>& c) {
  c.Property("Count", &Dictionary::Count);
  c.Method("ContainsKey", &Dictionary::ContainsKey);
  c.Method("Get", &Dictionary::Get);
  c.Method("Add", &Dictionary::Add);
  c.Method("Set", &Dictionary::Set);
  c.Method("Remove", &Dictionary::Remove);
  c.Method("Clear", &Dictionary::Clear);
  c.Method("Keys", &Dictionary::Keys);
}

}  // namespace engine
