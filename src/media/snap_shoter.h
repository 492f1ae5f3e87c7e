#pragma once
// The map snapshot behind the transition screen: the map camera, moved aside, draws into the
// render texture of the raw image beside this component.
#include "engine/core/component.h"

namespace Kelmora {

class SnapShoter : public engine::Component {
  ENGINE_OBJECT(SnapShoter, engine::Component)

 public:
  static constexpr float kMapOffset = 3000;
  void Awake() override;
  static void Reflect(engine::ClassBuilder<SnapShoter>& c);
};

}  // namespace Kelmora
