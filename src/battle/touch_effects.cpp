/*
 * Shows a short effect where the pointer goes down, and turns presses on an avatar into script
 * events. TouchEffectController retires finished effects each frame, then spawns new ones; an
 * effect moves between activatedFXList and pool, and its start time is kept in its object name.
 * Interaction works apart from that: Awake settles the collider, and the pointer handlers share
 * pressed_ and IsExit to describe one press from down to up.
 */
#include "battle/touch_effects.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "battle/effects.h"
#include "engine/core/application.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/event_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(TouchEffectController, "Kelmora.TouchEffectController")
ENGINE_DEFINE_TYPE(Interaction, "Kelmora.Interaction")

float TouchEffectController::ScaleFor(int width, int height) {
  // Picks the larger of the two ratios, so the scaled screen covers the design canvas both ways.
  // At 2668x1200, 750/1200*2668 is 1667.5, above 1334, so the scale is 0.625; at 1000x750 the
  // width falls short and the scale is 1.334. A zero or negative size gives 1.
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  if (W <= 0 || H <= 0) return 1;
  return kDesignHeight / H * W > kDesignWidth ? kDesignHeight / H : kDesignWidth / W;
}

void TouchEffectController::Spawn(engine::Vector2 screen) {
  const int W = engine::Screen::width(), H = engine::Screen::height();
  const float s = ScaleFor(W, H);
  engine::GameObject* fx = nullptr;
  // A pooled handle may point to an object destroyed meanwhile; such entries are dropped until a
  // live one turns up or the pool is empty.
  while (!fx && !pool.empty()) {
    fx = pool.front().get();
    pool.pop_front();
  }
  if (!fx && fxSample) fx = fxSample->Instantiate(world(), transform());
  if (!fx) return;
  // The start time travels in the name, as the expiry reads it back.
  fx->set_name(std::to_string(world().time().time));
  fx->transform()->SetParent(transform(), false);
  // Moves the origin from the screen corner to its centre, then scales. At 2668x1200 a tap at
  // (2668, 600) lands at (833.75, 0).
  fx->transform()->set_localPosition(
      {(screen.x - static_cast<float>(W / 2)) * s, (screen.y - static_cast<float>(H / 2)) * s, 0});
  fx->SetActive(true);
  activatedFXList.emplace_back(fx);
}

void TouchEffectController::Expire() {
  const double now = world().time().time;
  // Runs backwards, so an erase shifts only entries already visited.
  for (size_t i = activatedFXList.size(); i-- > 0;) {
    engine::GameObject* fx = activatedFXList[i].get();
    if (!fx) {
      activatedFXList.erase(activatedFXList.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Reads back the name written by Spawn; renaming a live effect would change when it expires.
    const double start = std::strtod(fx->name().c_str(), nullptr);
    auto* ec = fx->GetComponent<EffectController>();
    const double length = ec ? ec->Duration : 0;
    // An effect started at 10 with Duration 2 is still kept at 12 and retired on the first frame
    // after. Without an EffectController the length is 0, so it goes as soon as time has moved on.
    if (now - start <= length) continue;
    fx->SetActive(false);
    pool.emplace_back(fx);
    activatedFXList.erase(activatedFXList.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TouchEffectController::Update() {
  // Runs before the switch is tested, so effects already showing still end after touch is turned
  // off, and one retired now can be reused by a tap in the same frame.
  Expire();
  if (!isEnableTouch) return;
  if (engine::Application::isMobilePlatform()) {
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
      engine::Touch t = engine::Input::GetTouch(i);
      // Went down this frame: a quick tap has already ended again by now and still counts.
      if (t.beganThisFrame) Spawn(t.position);
    }
  } else if (engine::Input::GetMouseButtonDown(0)) {
    Spawn(engine::Input::mousePosition());
  }
}

void TouchEffectController::Reflect(engine::ClassBuilder<TouchEffectController>& c) {
  c.Field("fxSample", &TouchEffectController::fxSample);
  c.Field("fxRenderCamera", &TouchEffectController::fxRenderCamera);
  c.Field("isEnableTouch", &TouchEffectController::isEnableTouch);
  c.Field("activatedFXList", &TouchEffectController::activatedFXList);
  c.Method("EnableTouchEffect", &TouchEffectController::EnableTouchEffect);
}

// --- Interaction ---

void Interaction::Awake() {
  if (!Entity) Entity = gameObject();
  // An existing collider wins and overwrites the size fields; only without one do the fields shape
  // a new collider.
  if (auto* box = GetComponent<engine::BoxCollider2D>()) {
    const engine::Vector2 s = box->size, o = box->offset;
    width_L = o.x * 0.5f + s.x * 0.5f;
    width_R = s.x * 0.5f - o.x * 0.5f;
    width = s.x;
    height = s.y;
    return;
  }
  auto* box = gameObject()->AddComponent<engine::BoxCollider2D>();
  box->size = {width, height};
  box->offset = offset;
}

void Interaction::OnPointerDown(engine::PointerEventData&) {
  IsExit = false;
  pressed_ = true;
  engine::Log::Info("==== OnMouseDown ====");
  EventManager::Send("TOUCHEVENT_DOWN",
                     std::vector<engine::Value>{engine::Value(), engine::Value(Entity.get())});
}

void Interaction::OnPointerExit(engine::PointerEventData&) {
  IsExit = true;
  engine::Log::Info("==== OnMouseExist ====");
}

void Interaction::OnPointerUp(engine::PointerEventData&) {
  // A release without a press on this object sends nothing, and a second release after one press
  // is ignored too.
  if (!pressed_) return;
  pressed_ = false;
  engine::Log::Info("==== OnMouseUp ====");
  // Scripts get an empty value first, then Entity, then whether the pointer left during the press.
  EventManager::Send(
      "BATTLE_AVATAR_MOUSEUP",
      std::vector<engine::Value>{engine::Value(), engine::Value(Entity.get()), engine::Value(IsExit)});
}

void Interaction::Reflect(engine::ClassBuilder<Interaction>& c) {
  c.Field("Entity", &Interaction::Entity);
  c.Field("width_L", &Interaction::width_L);
  c.Field("width_R", &Interaction::width_R);
  c.Field("width", &Interaction::width);
  c.Field("height", &Interaction::height);
  c.Field("offset", &Interaction::offset);
  // A repeat call from scripts finds the collider from the first run, so it copies the collider's
  // size into the fields, not the other way round.
  c.Method("Awake", &Interaction::Awake);
}

}  // namespace Kelmora
