// The version check and the hot update of a release start.
#include "engine/application.h"
#include "engine/log.h"
#include "launch/launch_manager.h"

namespace Kelmora {

engine::Task LaunchManager::NeedHardUpdate() { co_return; }

engine::Task LaunchManager::NORMAL_HOT_FIX() {
  failed_ = true;
  engine::Log::Error("Failed to start a release start: the update check is not built yet");
  engine::Application::Quit();
  co_return;
}

}  // namespace Kelmora
