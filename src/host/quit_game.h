#pragma once
#include "engine/object.h"
#include "engine/reflection.h"

namespace Kelmora {

// Lets the scripts end the application.
class QuitGame : public engine::Object {
  ENGINE_OBJECT(QuitGame, engine::Object)

 public:
  static void Quit();
  static void Reflect(engine::ClassBuilder<QuitGame>& c);
};

}  // namespace Kelmora
