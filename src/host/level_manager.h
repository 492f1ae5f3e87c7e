#pragma once
#include <string>

#include "engine/core/component.h"
#include "engine/core/value.h"

namespace Kelmora {

// Changes the active scene; in a release start through the scenes' bundles.
class LevelManager : public engine::Component {
  ENGINE_OBJECT(LevelManager, engine::Component)

 public:
  // Sent, with the scene's name and the reason, instead of calling back when a scene change fails.
  static constexpr const char* LEVEL_LOAD_FAILED = "LEVEL_LOAD_FAILED";

  void LoadLevelSync(const std::string& sceneName, engine::Callback onComplete);
  void LoadLevelAsync(const std::string& sceneName, engine::Callback onComplete);
  engine::Task LoadLevelTask(std::string sceneName, engine::Callback onComplete);

  static void Reflect(engine::ClassBuilder<LevelManager>& c);

 private:
  void Failed(const std::string& sceneName, const std::string& reason);
};

}  // namespace Kelmora
