#pragma once
// Scene changes by name. A scene is found, in order, in the open scene bundles, among the scenes
// built into the executable, and in the built-in resources as "Scenes/<name>". Loading replaces
// every root object not marked to survive scene loads.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/async_operation.h"

namespace engine {

class World;

class SceneManager {
 public:
  static const std::string& GetActiveSceneName(const World& world);
  // False (logged, and said in `error`) when no scene of that name exists or its data is
  // malformed; the current scene then stays.
  static bool LoadScene(World& world, const std::string& name, std::string* error = nullptr);
  static std::shared_ptr<class SceneLoadOperation> LoadSceneAsync(World& world, const std::string& name);
  static void RegisterBuiltinScene(const std::string& name, nlohmann::json scene);
  static bool Exists(const std::string& name);
};

// Finishes on a later frame, once the scene is loaded (or has failed to load: `failed()`).
class SceneLoadOperation : public AsyncOperation {
  ENGINE_OBJECT(SceneLoadOperation, AsyncOperation)

 public:
  SceneLoadOperation(World& world, std::string name) : world_(world), name_(std::move(name)) {}
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 protected:
  bool Advance() override;

 private:
  World& world_;
  std::string name_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace engine
