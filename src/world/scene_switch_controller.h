#pragma once
// The transition screen between scenes: burns the captured picture away, shows a progress ring and
// a tip, fades itself out when the next scene is ready and calls the scripts back on the way.
#include <memory>

#include "battle/image_effects.h"
#include "engine/core/component.h"
#include "engine/core/value.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui_text.h"

namespace Kelmora {

class SceneSwitchController : public engine::Component {
  ENGINE_OBJECT(SceneSwitchController, engine::Component)

 public:
  static constexpr const char* kSnapShotRoute = "Prefab/Mask/SnapShotMask";
  engine::Handle<DissolveBurningImageEffect> Dissolve;
  engine::Handle<engine::SpriteRenderer> BlackMask, Symbol, Circle;
  engine::Handle<engine::GameObject> SnapShot;
  engine::Handle<engine::Text> Tip;
  float _LimitProgress = 0;
  float _ProgressGrowSpeed = 1.0f;
  float _CurrentProgress = 0;

  void SetMode(int play_mode, const std::string& tip);
  void UpdateProgress(float progress) { _LimitProgress = progress; }
  bool ProgressDone() const { return _CurrentProgress >= _LimitProgress; }
  float GetActualProgress() const { return _CurrentProgress; }
  void Exit(engine::Callback onBeforeExit, engine::Callback onAfterExit, bool aboutMap);
  void ExitSilent(engine::Callback onBeforeExit, engine::Callback onAfterExit, bool aboutMap);
  void Enter(engine::Callback onComplete);
  void EnterSilent(engine::Callback onComplete);
  void SnapShootMap();

  void Awake() override;
  void FixedUpdate() override;
  static void Reflect(engine::ClassBuilder<SceneSwitchController>& c);

 private:
  void SetArcs(float degrees);
  void SwitchOffCamera();
  engine::Task ExitTask(engine::Callback before, engine::Callback after);
  engine::Task ExitSilentTask(engine::Callback before, engine::Callback after);
  engine::Task EnterTask(engine::Callback done);
  engine::Task EnterSilentTask(engine::Callback done);
};

// Switches the tap sparks of the scene object "Canvas" on or off (when it has them).
void SetCanvasTouchEffects(engine::World& world, bool on);

}  // namespace Kelmora
