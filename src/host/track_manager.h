#pragma once
#include "engine/component.h"

namespace Kelmora {

// Analytics events and build facts for the scripts.
class TrackManager : public engine::Component {
  ENGINE_OBJECT(TrackManager, engine::Component)
};

}  // namespace Kelmora
