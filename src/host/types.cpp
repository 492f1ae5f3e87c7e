/*
 * Forces reflection types into existence up front by calling StaticType on one class after
 * another, instead of waiting for a first use. RegisterHostTypes covers the classes whose headers
 * are included here; RegisterAllTypes runs the engine's registration and then one function per
 * subsystem. The StaticType results are dropped, since only the registration they cause matters.
 */
#include "host/types.h"

#include "engine/engine_types.h"
#include "host/animation_utility.h"
#include "host/app_utility.h"
#include "host/bezier_utility.h"
#include "host/const_manager.h"
#include "host/crand_utility.h"
#include "host/display_manager.h"
#include "host/event_data.h"
#include "host/event_manager.h"
#include "host/game_entry.h"
#include "host/game_facade.h"
#include "host/game_logic_manager.h"
#include "host/level_manager.h"
#include "host/lua_items.h"
#include "host/lua_manager.h"
#include "host/lua_ui_state.h"
#include "host/lua_window.h"
#include "host/player_prefs_manager.h"
#include "host/quit_game.h"
#include "host/script_bound_behaviour.h"
#include "host/template_utility.h"
#include "host/timer.h"
#include "host/track_manager.h"
#include "host/ui_utility.h"

namespace Kelmora {

// A class left out of this list would be unknown by name until native code happened to use it. A
// new host class therefore needs its header above and a line here.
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
  QuitGame::StaticType();
  AppUtility::StaticType();
  CRandUtility::StaticType();
  SubtractiveRandom::StaticType();
  BezierUtility::StaticType();
  AnimationUtility::StaticType();
  UIUtility::StaticType();
  ScriptBoundBehaviour::StaticType();
  LuaWindow::StaticType();
  LuaItems::StaticType();
  LuaUIState::StaticType();
  TemplateUtility::StaticType();
  EventManager::StaticType();
  EventData::StaticType();
  Timer::StaticType();
  TimerManager::StaticType();
  TimerExtensions::StaticType();
}

// Engine types go in ahead of the subsystems, whose classes derive from engine ones, as
// TrackManager does from engine::Component.
void RegisterAllTypes() {
  engine::RegisterEngineTypes();
  RegisterHostTypes();
  RegisterLaunchTypes();
  RegisterAssetsTypes();
  RegisterNetTypes();
  RegisterPlatformTypes();
  RegisterUiTypes();
  RegisterBattleTypes();
  RegisterWorldTypes();
  RegisterMediaTypes();
}

}  // namespace Kelmora
