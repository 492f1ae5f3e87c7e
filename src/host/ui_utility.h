#pragma once
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

// Canvas ordering for the scripts' layered windows.
class UIUtility : public engine::Object {
  ENGINE_OBJECT(UIUtility, engine::Object)

 public:
  // Gives the object a canvas when it has none.
  static void SetCanvasOrder(engine::GameObject* object, int order, const std::string& layer);
  static void CancelCanvasOrder(engine::GameObject* object);

  static void Reflect(engine::ClassBuilder<UIUtility>& c);
};

}  // namespace Kelmora
