/*
 * Registers the UI component types and exposes their public fields by name through reflection.
 * Behaviour is limited to Button::Click, which runs the listeners and can itself be called by
 * name.
 */
#include "engine/ui.h"

namespace engine {

ENGINE_DEFINE_TYPE(Canvas, "engine.Canvas")
ENGINE_DEFINE_TYPE(Image, "engine.Image")
ENGINE_DEFINE_TYPE(Text, "engine.Text")
ENGINE_DEFINE_TYPE(InputField, "engine.InputField")
ENGINE_DEFINE_TYPE(Button, "engine.Button")

void Canvas::Reflect(ClassBuilder<Canvas>& c) {
  c.Field("overrideSorting", &Canvas::overrideSorting);
  c.Field("sortingOrder", &Canvas::sortingOrder);
  c.Field("sortingLayerName", &Canvas::sortingLayerName);
}

void Image::Reflect(ClassBuilder<Image>& c) {
  c.Field("sprite", &Image::sprite);
  c.Field("color", &Image::color);
  c.Field("fillAmount", &Image::fillAmount);
}

void Text::Reflect(ClassBuilder<Text>& c) { c.Field("text", &Text::text); }

void InputField::Reflect(ClassBuilder<InputField>& c) { c.Field("text", &InputField::text); }

bool Button::Click() {
  // The gameObject() test must come first, since a detached button has no object to ask whether it
  // is active.
  if (!interactable || !gameObject() || !gameObject()->activeInHierarchy()) return false;
  // A listener may add or remove listeners: run a copy.
  auto run = listeners_;
  // Listeners added in this loop first run at the next click; removed ones still finish this one.
  for (auto& f : run) f();
  return true;
}

void Button::Reflect(ClassBuilder<Button>& c) {
  c.Field("interactable", &Button::interactable);
  c.Method("Click", &Button::Click);
}

}  // namespace engine
