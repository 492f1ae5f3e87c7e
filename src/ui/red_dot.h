#pragma once
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/ui/ui.h"

namespace Kelmora {

// A notification badge; the scripts show and hide it.
class RedDot : public engine::Component {
  ENGINE_OBJECT(RedDot, engine::Component)

 public:
  engine::Handle<engine::Image> red_dot_img;
  // Kept for the scripts; the host does not read it.
  std::vector<std::string> ListenList;

  void SetVisible(bool flag);

  void Awake() override;
  static void Reflect(engine::ClassBuilder<RedDot>& c);
};

}  // namespace Kelmora
