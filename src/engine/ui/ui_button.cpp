/*
 * Turns pointer events and direct calls into tints and listener calls. The pointer handlers record
 * the pressed and hovered state, then ApplyTint multiplies the colour that Awake remembered by the
 * tint for the present state. Clicks go through Click, which checks that the button is
 * interactable and active before it runs a listener. Awake has to run before the tints mean
 * anything, because base_ is plain white until then.
 */
#include "engine/ui/ui_button.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace engine {

ENGINE_DEFINE_TYPE(Button, "engine.Button")

bool Button::IsInteractable() const {
  if (!interactable) return false;
  // Starts at the button's own object, so a group there counts too. A disabled group neither
  // blocks nor ends the walk.
  for (Transform* t = transform(); t; t = t->parent()) {
    auto* g = t->gameObject()->GetComponent<CanvasGroup>();
    if (g && g->enabled()) {
      if (!g->interactable) return false;
      if (g->ignoreParentGroups) break;
    }
  }
  return true;
}

Color Button::CurrentTint() const {
  if (!IsInteractable()) return disabledColor;
  if (pressed_) return pressedColor;
  if (hovered_) return highlightedColor;
  return normalColor;
}

void Button::Awake() {
  if (!targetGraphic.get()) targetGraphic = Handle<Graphic>(GetComponent<Graphic>());
  // Tints multiply this saved colour, not the current one, so repeated presses do not darken the
  // graphic further.
  if (Graphic* g = targetGraphic.get()) base_ = g->color;
  ApplyTint();
}

void Button::ApplyTint() {
  Graphic* g = targetGraphic.get();
  if (!g) return;
  Color t = CurrentTint();
  g->color = {base_.r * t.r, base_.g * t.g, base_.b * t.b, base_.a * t.a};
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

bool Button::Click() {
  if (!IsInteractable() || !gameObject() || !gameObject()->activeInHierarchy()) return false;
  // Copies: a listener may add or remove listeners.
  auto native = native_;
  auto scripts = scripts_;
  for (auto& f : native) f();
  for (auto& c : scripts) {
    try {
      // A script listener that throws is logged, and the ones after it still run.
      c->Call({});
    } catch (const std::exception& ex) {
      Log::ErrorF("Button '{}': a click listener failed: {}", name(), ex.what());
    }
  }
  return true;
}

void Button::OnPointerDown(PointerEventData&) {
  pressed_ = true;
  ApplyTint();
}

void Button::OnPointerUp(PointerEventData&) {
  pressed_ = false;
  ApplyTint();
}

void Button::OnPointerEnter(PointerEventData&) {
  hovered_ = true;
  ApplyTint();
}

void Button::OnPointerExit(PointerEventData&) {
  hovered_ = false;
  ApplyTint();
}

void Button::Reflect(ClassBuilder<Button>& c) {
  // A property, not a plain field, so that a script's write recolours the graphic at once.
  c.Property(
      "interactable", [](Button& b) { return b.interactable; },
      [](Button& b, bool v) {
        b.interactable = v;
        b.ApplyTint();
      });
  c.Field("normalColor", &Button::normalColor);
  c.Field("highlightedColor", &Button::highlightedColor);
  c.Field("pressedColor", &Button::pressedColor);
  c.Field("disabledColor", &Button::disabledColor);
  c.Field("targetGraphic", &Button::targetGraphic);
  c.MethodFn("AddListener", [](Button& b, Callback cb) {
    if (!cb) throw BindError("Button.AddListener needs a function");
    b.AddScriptListener(std::move(cb));
  });
  c.Method("RemoveAllListeners", &Button::RemoveAllListeners);
  c.Method("Click", &Button::Click);
}

}  // namespace engine
