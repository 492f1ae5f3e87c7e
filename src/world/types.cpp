#include "host/types.h"

#include "world/scene_switch_controller.h"

namespace Kelmora {

// Every class of the world scenes (stair, scrolling backgrounds, map panning) and the transition
// screen between scenes registers here, as the other subsystems' do.
void RegisterWorldTypes() { SceneSwitchController::StaticType(); }

}  // namespace Kelmora
