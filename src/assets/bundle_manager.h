#pragma once
#include "engine/component.h"

namespace Kelmora {

// Routes, asset bundles and their recycling.
class BundleManager : public engine::Component {
  ENGINE_OBJECT(BundleManager, engine::Component)
};

}  // namespace Kelmora
