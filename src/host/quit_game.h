#pragma once
#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

// Lets the scripts end the application.
class QuitGame : public engine::Object {
  ENGINE_OBJECT(QuitGame, engine::Object)

 public:
  static void Quit();
  static void Reflect(engine::ClassBuilder<QuitGame>& c);
};

}  // namespace Kelmora
