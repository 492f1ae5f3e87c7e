#pragma once
#include <string>

#include "engine/component.h"
#include "engine/task.h"

namespace Kelmora {

// Fixes the frame rate and keeps the screen awake when registered; restores the packaged scripts.
class GameLogicManager : public engine::Component {
  ENGINE_OBJECT(GameLogicManager, engine::Component)

 public:
  void Awake() override;

  // Replaces the script folder (folder_name: "lua" or "lua64") with the packaged scripts: the
  // archive unpacked and the package's manifest beside it. A damaged archive or a failed write
  // leaves the reason in `error` (when given) and is logged.
  engine::Task OnRecoverLuaFile(std::string* error = nullptr, std::string folder_name = "");
};

}  // namespace Kelmora
