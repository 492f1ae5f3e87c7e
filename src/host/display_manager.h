#pragma once
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/value.h"

namespace Kelmora {

// Camera shake, move and zoom for the scripts.
class DisplayManager : public engine::Component {
  ENGINE_OBJECT(DisplayManager, engine::Component)

 public:
  // The camera's reference orthographic size; zoom factors are multiples of it.
  static constexpr float origin = 3.74f;

  void MegaCamShake();
  void LittleCamShake();
  void CamMoveTo(float duration, engine::Vector2 pos, float ScaleTo, engine::Callback callback);

  static void Reflect(engine::ClassBuilder<DisplayManager>& c);

 private:
  void Shake(const char* method);
  engine::Task Zoom(engine::Handle<engine::Component> camera, const engine::FieldInfo* size, float duration,
                    float to);
  engine::TaskId zoom_ = 0;  // a new move replaces a zoom still running
};

}  // namespace Kelmora
