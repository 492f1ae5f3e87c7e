#include "host/types.h"

#include "world/map_move.h"
#include "world/scene_switch_controller.h"
#include "world/scroll_move.h"
#include "world/stair.h"

namespace Kelmora {

// Every class of the world scenes (stair, scrolling backgrounds, map panning) and the transition
// screen between scenes registers here, as the other subsystems' do.
void RegisterWorldTypes() {
  Stair::StaticType();
  StairController::StaticType();
  ScrollMove::StaticType();
  PalaceController::StaticType();
  LandScapeController::StaticType();
  LandScapeTrack::StaticType();
  CloudMove::StaticType();
  PieceMove::StaticType();
  MapMove::StaticType();
  CameraController::StaticType();
  SceneSwitchController::StaticType();
}

}  // namespace Kelmora
