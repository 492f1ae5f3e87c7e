#pragma once
#include "engine/component.h"

namespace Kelmora {

// The game-server connection as the scripts see it.
class NetManager : public engine::Component {
  ENGINE_OBJECT(NetManager, engine::Component)
};

}  // namespace Kelmora
