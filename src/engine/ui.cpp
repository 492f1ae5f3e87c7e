#include "engine/ui.h"

namespace engine {

ENGINE_DEFINE_TYPE(Canvas, "engine.Canvas")

void Canvas::Reflect(ClassBuilder<Canvas>& c) {
  c.Field("overrideSorting", &Canvas::overrideSorting);
  c.Field("sortingOrder", &Canvas::sortingOrder);
  c.Field("sortingLayerName", &Canvas::sortingLayerName);
}

}  // namespace engine
