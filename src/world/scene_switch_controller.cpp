/*
 * Carries one transition screen from the old scene into the new one. Awake keeps the object alive
 * across the load and turns the canvas touch effects off; Exit or ExitSilent then captures the
 * screen and runs the callbacks of the departure. While loading goes on, UpdateProgress raises a
 * limit that FixedUpdate follows, turning the ring. Enter or EnterSilent finishes the transition
 * and destroys the object, so an instance serves a single switch. The timed parts are coroutines,
 * and the public methods return before these are done.
 */
#include "world/scene_switch_controller.h"

#include "assets/asset_manager.h"
#include "battle/battle_util.h"
#include "battle/touch_effects.h"
#include "engine/core/world.h"
#include "host/game_facade.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(SceneSwitchController, "Kelmora.SceneSwitchController")

namespace {
void CallBack(const engine::Callback& cb) {
  if (cb) cb->Call({});
}
float Dt(const engine::Component& c) { return static_cast<float>(c.world().time().deltaTime); }
}  // namespace

void SetCanvasTouchEffects(engine::World& world, bool on) {
  auto* canvas = world.FindAny("Canvas");
  if (auto* touch = canvas ? canvas->GetComponent<TouchEffectController>() : nullptr)
    touch->EnableTouchEffect(on);
}

void SceneSwitchController::SetArcs(float degrees) {
  if (!Circle) return;
  auto m = Circle->material();
  m->SetFloat("_Arc1", degrees);
  m->SetFloat("_Arc2", degrees);
}

void SceneSwitchController::Awake() {
  gameObject()->set_dont_destroy_on_load(true);
  SetArcs(180);
  SetCanvasTouchEffects(world(), false);
}

// The shown progress chases the limit at _ProgressGrowSpeed per second of fixed time instead of
// jumping to it. The arcs close from 180 degrees towards 0: at progress 0.25 they stand at 135.
// The last step can pass the limit slightly, which ProgressDone accepts by testing with >=.
void SceneSwitchController::FixedUpdate() {
  if (_CurrentProgress >= _LimitProgress) return;
  _CurrentProgress += _ProgressGrowSpeed * static_cast<float>(world().time().fixedDeltaTime);
  SetArcs((1 - _CurrentProgress) * 180);
}

// The mode number is ignored; only the tip text matters here.
void SceneSwitchController::SetMode(int, const std::string& tip) {
  if (!Tip) return;
  Tip->text = tip;
  Tip->gameObject()->SetActive(true);
}

void SceneSwitchController::SnapShootMap() {
  auto* facade = GameFacade::Instance();
  auto* assets = facade ? facade->GetAssetManager() : nullptr;
  auto* shot = assets ? assets->LoadSync(kSnapShotRoute) : nullptr;
  if (!shot) return;
  // Without a canvas the picture is still recorded in SnapShot below, so the exit tasks can
  // destroy it.
  if (auto* canvas = world().FindAny("Canvas")) {
    shot->transform()->SetParent(canvas->transform(), false);
    shot->transform()->SetAsFirstSibling();
  }
  SnapShot = shot;
}

void SceneSwitchController::SwitchOffCamera() {
  if (auto* cam = GetComponent<engine::Camera>()) cam->set_enabled(false);
}

void SceneSwitchController::Exit(engine::Callback onBeforeExit, engine::Callback onAfterExit, bool aboutMap) {
  if (aboutMap) SnapShootMap();
  StartCoroutine(ExitTask(std::move(onBeforeExit), std::move(onAfterExit)));
}

// The callbacks are taken by value because a coroutine outlives the call that started it;
// references could dangle after the first wait.
engine::Task SceneSwitchController::ExitTask(engine::Callback before, engine::Callback after) {
  if (Dissolve) Dissolve->RenderScreenshot();
  co_await engine::WaitFrames(5);
  // The map picture stays up through the five frames after the capture request and goes before the
  // first callback runs.
  if (SnapShot) world().Destroy(SnapShot.get());
  CallBack(before);
  if (BlackMask) BlackMask->gameObject()->SetActive(true);
  float elapsed = 0;
  // Runs for about one second. Waiting first means each pass adds the time of the frame just
  // begun, and the dissolve progress grows by the same total as elapsed.
  while (elapsed < 1) {
    co_await engine::NextFrame();
    const float dt = Dt(*this);
    if (Dissolve) Dissolve->progress += dt;
    elapsed += dt;
  }
  CallBack(after);
}

void SceneSwitchController::ExitSilent(engine::Callback onBeforeExit, engine::Callback onAfterExit,
                                       bool aboutMap) {
  if (aboutMap) SnapShootMap();
  StartCoroutine(ExitSilentTask(std::move(onBeforeExit), std::move(onAfterExit)));
}

engine::Task SceneSwitchController::ExitSilentTask(engine::Callback before, engine::Callback after) {
  // The quiet variant shows no mask and no burning: after the waits both callbacks run back to
  // back in the same frame.
  co_await engine::WaitFrames(2);
  if (Dissolve) Dissolve->RenderScreenshot();
  co_await engine::WaitFrames(4);
  if (SnapShot) world().Destroy(SnapShot.get());
  CallBack(before);
  CallBack(after);
}

void SceneSwitchController::Enter(engine::Callback onComplete) {
  StartCoroutine(EnterTask(std::move(onComplete)));
}

engine::Task SceneSwitchController::EnterTask(engine::Callback done) {
  SwitchOffCamera();
  const engine::Color mask = BlackMask ? BlackMask->color : engine::Color{0, 0, 0, 1};
  // elapsed runs on through both loops, so each covers about half a second. The doubled rate here
  // takes the tip, symbol and ring from 1 to about 0 in that time: after 0.25 s fade is 0.5.
  float fade = 1, elapsed = 0;
  while (elapsed < 0.5f) {
    fade -= 2 * Dt(*this);
    battle::SetAlpha(Tip.get(), fade);
    for (auto* r : {Symbol.get(), Circle.get()})
      if (r) r->color = {mask.r, mask.g, mask.b, fade};
    elapsed += Dt(*this);
    co_await engine::NextFrame();
  }
  fade = 1;
  // Called between the two fades, before this task has changed the black mask's colour, so work
  // done here happens behind the mask as it stood.
  CallBack(done);
  while (elapsed < 1) {
    fade -= Dt(*this);
    if (BlackMask) BlackMask->color = {mask.r, mask.g, mask.b, fade};
    elapsed += Dt(*this);
    co_await engine::NextFrame();
  }
  // One more frame passes before touch effects return and the object, which also owns this
  // coroutine, is destroyed.
  co_await engine::NextFrame();
  SetCanvasTouchEffects(world(), true);
  world().Destroy(gameObject());
}

void SceneSwitchController::EnterSilent(engine::Callback onComplete) {
  StartCoroutine(EnterSilentTask(std::move(onComplete)));
}

engine::Task SceneSwitchController::EnterSilentTask(engine::Callback done) {
  // The callback comes first because destroying the object ends the transition; the camera stays
  // on for one more frame.
  CallBack(done);
  co_await engine::NextFrame();
  SwitchOffCamera();
  world().Destroy(gameObject());
}

void SceneSwitchController::Reflect(engine::ClassBuilder<SceneSwitchController>& c) {
  c.Field("Dissolve", &SceneSwitchController::Dissolve);
  c.Field("BlackMask", &SceneSwitchController::BlackMask);
  c.Field("Symbol", &SceneSwitchController::Symbol);
  c.Field("Circle", &SceneSwitchController::Circle);
  c.Field("SnapShot", &SceneSwitchController::SnapShot);
  c.Field("Tip", &SceneSwitchController::Tip);
  c.Field("_LimitProgress", &SceneSwitchController::_LimitProgress);
  c.Field("_ProgressGrowSpeed", &SceneSwitchController::_ProgressGrowSpeed);
  c.Field("_CurrentProgress", &SceneSwitchController::_CurrentProgress);
  c.Method("SetMode", &SceneSwitchController::SetMode);
  c.Method("UpdateProgress", &SceneSwitchController::UpdateProgress);
  c.Method("ProgressDone", &SceneSwitchController::ProgressDone);
  c.Method("GetActualProgress", &SceneSwitchController::GetActualProgress);
  c.Method("Exit", &SceneSwitchController::Exit);
  c.Method("ExitSilent", &SceneSwitchController::ExitSilent);
  c.Method("Enter", &SceneSwitchController::Enter);
  c.Method("EnterSilent", &SceneSwitchController::EnterSilent);
  c.Method("SnapShootMap", &SceneSwitchController::SnapShootMap);
}

}  // namespace Kelmora
