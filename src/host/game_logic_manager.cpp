#include "host/game_logic_manager.h"

#include "engine/application.h"
#include "engine/log.h"
#include "engine/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(GameLogicManager, "Kelmora.GameLogicManager")

void GameLogicManager::Awake() {
  world().time().targetFrameRate = 30;
  engine::Application::set_sleepTimeout(-1);  // never sleep
  engine::Log::Info("GameLogicManager Start");
}

}  // namespace Kelmora
