#pragma once
// Resources built into the executable: scenes and templates (scene data, see scene_data.h)
// looked up by path, e.g. "Static/LauncherWindow". Each subsystem registers its own at start.
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

class World;
class GameObject;
class Transform;

class BuiltinResources {
 public:
  // Parses the text now, so a malformed built-in fails the start, not its first use.
  static void Register(const std::string& path, const char* json_text);
  // Null when nothing is registered under the path.
  static const nlohmann::json* Find(const std::string& path);
  // Builds the template under the path; throws std::runtime_error naming the path when absent.
  static GameObject* Instantiate(World& world, const std::string& path, Transform* parent = nullptr);
};

}  // namespace engine
