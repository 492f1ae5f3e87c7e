#include "engine/ui.h"

namespace engine {

ENGINE_DEFINE_TYPE(Canvas, "engine.Canvas")
ENGINE_DEFINE_TYPE(Image, "engine.Image")

void Canvas::Reflect(ClassBuilder<Canvas>& c) {
  c.Field("overrideSorting", &Canvas::overrideSorting);
  c.Field("sortingOrder", &Canvas::sortingOrder);
  c.Field("sortingLayerName", &Canvas::sortingLayerName);
}

void Image::Reflect(ClassBuilder<Image>& c) {
  c.Field("sprite", &Image::sprite);
  c.Field("color", &Image::color);
}

}  // namespace engine
