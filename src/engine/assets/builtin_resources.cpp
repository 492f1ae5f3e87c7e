/*
 * Keeps parsed scene data in a process-wide table by path, filled by Register and read by Find and
 * Instantiate.
 */
#include "engine/assets/builtin_resources.h"

#include <map>
#include <stdexcept>

#include "engine/scene/scene_data.h"

namespace engine {
namespace {
// Built on first use, so registering during static initialisation works.
std::map<std::string, nlohmann::json>& Table() {
  static std::map<std::string, nlohmann::json> table;
  return table;
}
}  // namespace

void BuiltinResources::Register(const std::string& path, const char* json_text) {
  // Registering a path again replaces its data; malformed text throws and leaves the table
  // unchanged.
  Table()[path] = nlohmann::json::parse(json_text);
}

const nlohmann::json* BuiltinResources::Find(const std::string& path) {
  auto it = Table().find(path);
  return it == Table().end() ? nullptr : &it->second;
}

GameObject* BuiltinResources::Instantiate(World& world, const std::string& path, Transform* parent) {
  const nlohmann::json* j = Find(path);
  if (!j) throw std::runtime_error("Failed to instantiate '" + path + "': no such built-in resource");
  return SceneData::Instantiate(world, *j, parent);
}

}  // namespace engine
