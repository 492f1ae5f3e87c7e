#pragma once
#include "engine/component.h"

namespace Kelmora {

// HTTP test tool.
class HttpTestManager : public engine::Component {
  ENGINE_OBJECT(HttpTestManager, engine::Component)
};

}  // namespace Kelmora
