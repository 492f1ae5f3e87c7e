#pragma once
#include "engine/component.h"

namespace Kelmora {

// Fixes the frame rate and keeps the screen awake when registered.
class GameLogicManager : public engine::Component {
  ENGINE_OBJECT(GameLogicManager, engine::Component)

 public:
  void Awake() override;
};

}  // namespace Kelmora
