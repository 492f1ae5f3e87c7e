/*
 * Gives scripts two static calls, exposed through reflection, that set and release a canvas's own
 * sorting. Both work on the canvas component of the object itself, not of its children or parents.
 */
#include "host/ui_utility.h"

#include "engine/core/log.h"
#include "engine/ui/ui.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(UIUtility, "Kelmora.UIUtility")

void UIUtility::SetCanvasOrder(engine::GameObject* object, int order, const std::string& layer) {
  if (!object) {
    engine::Log::Warning("SetCanvasOrder: the object is null");
    return;
  }
  auto* canvas = object->GetComponent<engine::Canvas>();
  if (!canvas) canvas = object->AddComponent<engine::Canvas>();
  canvas->overrideSorting = true;
  canvas->sortingOrder = order;
  canvas->sortingLayerName = layer;
}

void UIUtility::CancelCanvasOrder(engine::GameObject* object) {
  // A null object or one without a canvas is passed over silently. Only the override goes off: the
  // canvas, its order and its layer stay.
  if (auto* canvas = object ? object->GetComponent<engine::Canvas>() : nullptr)
    canvas->overrideSorting = false;
}

void UIUtility::Reflect(engine::ClassBuilder<UIUtility>& c) {
  c.StaticMethod("SetCanvasOrder", &UIUtility::SetCanvasOrder);
  c.StaticMethod("CancelCanvasOrder", &UIUtility::CancelCanvasOrder);
}

}  // namespace Kelmora
