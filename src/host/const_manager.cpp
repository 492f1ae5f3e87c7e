/*
 * Copies the entry's settings into a component that scripts can read, and keeps the GameConst
 * object alive across scene loads.
 */
#include "host/const_manager.h"

#include "engine/core/game_object.h"
#include "host/game_entry.h"
#include "host/game_facade.h"
#include "host/player_prefs_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ConstManager, "Kelmora.ConstManager")
ENGINE_DEFINE_TYPE(GameConst, "Kelmora.GameConst")

void ConstManager::Init(GameEntry* entry) {
  if (!entry) return;
  // Assigns only the EntrySettings part, so CrashReportVersion and the component's own state stay
  // untouched.
  static_cast<EntrySettings&>(*this) = *entry;
  // The stored switch can only turn the console on; it never overrides an entry that enables it.
  if (!Console) {
    auto* facade = GameFacade::Instance();
    if (auto* prefs = facade ? facade->GetPlayerManager() : nullptr) Console = prefs->SwitchConsle;
  }
}

void ConstManager::Reflect(engine::ClassBuilder<ConstManager>& c) {
#define KELMORA_FIELD(f) c.Field(#f, &ConstManager::f);
  KELMORA_ENTRY_SETTINGS(KELMORA_FIELD)
#undef KELMORA_FIELD
  c.Field("CrashReportVersion", &ConstManager::CrashReportVersion);
  c.Method("Init", &ConstManager::Init);
}

void GameConst::Awake() { gameObject()->set_dont_destroy_on_load(true); }

void GameConst::Reflect(engine::ClassBuilder<GameConst>& c) { c.Field("Version", &GameConst::Version); }

}  // namespace Kelmora
