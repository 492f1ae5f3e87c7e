#pragma once
#include "engine/component.h"

namespace Kelmora {

// Resources built into the package.
class ResourceManager : public engine::Component {
  ENGINE_OBJECT(ResourceManager, engine::Component)
};

}  // namespace Kelmora
