#pragma once
#include "engine/component.h"

namespace Kelmora {

// Changes scenes through their bundles.
class LevelManager : public engine::Component {
  ENGINE_OBJECT(LevelManager, engine::Component)
};

}  // namespace Kelmora
