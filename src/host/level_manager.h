#pragma once
#include <string>

#include "engine/core/component.h"
#include "engine/core/value.h"

namespace Kelmora {

// Changes the active scene; in a release start through the scenes' bundles.
class LevelManager : public engine::Component {
  ENGINE_OBJECT(LevelManager, engine::Component)

 public:
  void LoadLevelSync(const std::string& sceneName, engine::Callback onComplete);
  void LoadLevelAsync(const std::string& sceneName, engine::Callback onComplete);
  engine::Task LoadLevelTask(std::string sceneName, engine::Callback onComplete);

  static void Reflect(engine::ClassBuilder<LevelManager>& c);
};

}  // namespace Kelmora
