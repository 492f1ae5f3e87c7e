#pragma once
#include "engine/component.h"

namespace Kelmora {

// Channel SDK bridge.
class PlatformManager : public engine::Component {
  ENGINE_OBJECT(PlatformManager, engine::Component)
};

}  // namespace Kelmora
