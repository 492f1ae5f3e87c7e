#pragma once
#include "engine/component.h"

namespace Kelmora {

// Camera shake, move and zoom.
class DisplayManager : public engine::Component {
  ENGINE_OBJECT(DisplayManager, engine::Component)
};

}  // namespace Kelmora
