#include "host/types.h"

#include "engine/engine_types.h"
#include "host/const_manager.h"
#include "host/display_manager.h"
#include "host/event_data.h"
#include "host/event_manager.h"
#include "host/game_entry.h"
#include "host/game_facade.h"
#include "host/game_logic_manager.h"
#include "host/level_manager.h"
#include "host/lua_manager.h"
#include "host/player_prefs_manager.h"
#include "host/timer.h"
#include "host/track_manager.h"

namespace Kelmora {

void RegisterHostTypes() {
  GameEntry::StaticType();
  GameFacade::StaticType();
  ConstManager::StaticType();
  GameConst::StaticType();
  LuaManager::StaticType();
  GameLogicManager::StaticType();
  LevelManager::StaticType();
  DisplayManager::StaticType();
  TrackManager::StaticType();
  PlayerPrefsManager::StaticType();
  EventManager::StaticType();
  EventData::StaticType();
  Timer::StaticType();
  TimerManager::StaticType();
  TimerExtensions::StaticType();
}

void RegisterAllTypes() {
  engine::RegisterEngineTypes();
  RegisterHostTypes();
  RegisterLaunchTypes();
  RegisterAssetsTypes();
  RegisterNetTypes();
  RegisterPlatformTypes();
}

}  // namespace Kelmora
