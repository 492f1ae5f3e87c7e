#pragma once
// Scenes and templates are data: a JSON tree of scene objects with components and field values.
//
//   { "scene": "Launch",                       (scenes only)
//     "objects": [ OBJECT, ... ] }             (a template is a single OBJECT)
//   OBJECT = { "name": "Facade", "active": true, "position": [x,y,z], "rotation": [x,y,z] (degrees),
//              "scale": [x,y,z], "components": [ { "type": "Kelmora.GameEntry",
//              "enabled": true, "fields": { "LoadFromBundle": false, ... } } ], "children": [ ... ] }
//
// Field values: JSON scalars and arrays; {"x":..,"y":..[,"z":..]} is a vector, {"r","g","b"[,"a"]}
// a colour; {"ref": "A/B"} is the scene object at that path inside the same tree (the tree's
// root name first), {"ref": "A/B", "component": "Type"} a component on it; an array of such
// references (null entries allowed) keeps its positions, with nil where an entry does not
// resolve; {"asset": "name", ...} is resolved by the asset resolver (the one the caller passes,
// else the process-wide one), which receives the whole reference object.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/value.h"

namespace engine {

class World;
class GameObject;
class Transform;

class SceneData {
 public:
  // Scenes and templates come from downloaded bundles, and every walk of an object tree (building,
  // activation, destruction, lookup) or of a value goes down it recursively: objects nest at most
  // this many levels through "children", and field values at most this many levels of arrays and
  // objects. Deeper data is refused with an error naming the object's path.
  static constexpr int kMaxDepth = 256;

  using AssetResolver = std::function<Value(const nlohmann::json& ref)>;
  static void SetAssetResolver(AssetResolver r);

  // Replaces the scene objects (keeping those marked to survive loads) with the scene's.
  // Throws std::runtime_error naming the scene, `source` (the file it came from, when given) and
  // the offending object on malformed data; the current scene then stays as it was.
  static void LoadScene(World& world, const nlohmann::json& scene, const AssetResolver* resolver = nullptr,
                        std::string_view source = {});
  static void LoadSceneFile(World& world, const std::string& path);

  // Builds one object tree; its components wake only once the whole tree exists.
  static GameObject* Instantiate(World& world, const nlohmann::json& object, Transform* parent = nullptr,
                                 const AssetResolver* resolver = nullptr);

  // JSON field value to Value (without references); throws beyond kMaxDepth levels.
  static Value ToValue(const nlohmann::json& j, int depth = 1);
};

}  // namespace engine
