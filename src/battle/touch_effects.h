#pragma once
// Tap sparks where the pointer goes down, pooled; and the clickable avatar that reports presses
// and releases to the scripts.
#include <deque>
#include <memory>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/component.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/event_system.h"

namespace Kelmora {

class TouchEffectController : public engine::Component {
  ENGINE_OBJECT(TouchEffectController, engine::Component)

 public:
  std::shared_ptr<engine::Template> fxSample;
  engine::Handle<engine::Camera> fxRenderCamera;
  bool isEnableTouch = true;
  std::deque<engine::Handle<engine::GameObject>> pool;
  std::vector<engine::Handle<engine::GameObject>> activatedFXList;

  // The design canvas the tap positions are scaled to.
  static constexpr float kDesignWidth = 1334, kDesignHeight = 750;

  void EnableTouchEffect(bool flag) { isEnableTouch = flag; }
  // Spawns one effect at a screen point (pixels).
  void Spawn(engine::Vector2 screen);
  static float ScaleFor(int width, int height);

  void Update() override;
  static void Reflect(engine::ClassBuilder<TouchEffectController>& c);

 private:
  void Expire();
};

class Interaction : public engine::Component,
                    public engine::IPointerDownHandler,
                    public engine::IPointerExitHandler,
                    public engine::IPointerUpHandler {
  ENGINE_OBJECT(Interaction, engine::Component)

 public:
  engine::Handle<engine::GameObject> Entity;
  float width_L = 1, width_R = 1, width = 1, height = 1;
  engine::Vector2 offset{0, 0};
  bool IsExit = false;

  void Awake() override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  static void Reflect(engine::ClassBuilder<Interaction>& c);

 private:
  bool pressed_ = false;
};

}  // namespace Kelmora
