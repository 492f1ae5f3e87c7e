/*
 * Looks the settings store up afresh on each call; callers must test for null.
 */
#include "media/volume_rules.h"

#include "host/game_facade.h"

namespace Kelmora {

PlayerPrefsManager* CurrentPrefs() {
  auto* facade = GameFacade::Instance();
  return facade ? facade->GetPlayerManager() : nullptr;
}

}  // namespace Kelmora
