#pragma once
// Delivering one pointer or selection event to the components of one object, shared by the event
// system's own dispatch and by code that raises events itself (synthetic clicks, selection).
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class PointerEventData;

struct ISelectHandler {
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
struct IDeselectHandler {
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
// Every frame while its object is the selected one.
struct IUpdateSelectedHandler {
  virtual ~IUpdateSelectedHandler() = default;
  virtual void OnUpdateSelected() = 0;
};

// A component that can refuse a hit on its object's graphic (the point is in the graphic's plane).
struct ICanvasRaycastFilter {
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector3 world) const = 0;
};

// Every enabled component on `owner` that implements H gets the event, in component order; the
// list is taken first so a handler may add or remove components. Returns how many got it.
template <typename H, typename F>
int ExecuteOn(GameObject* owner, F&& call) {
  if (!owner) return 0;
  std::vector<Handle<Component>> targets;
  for (const auto& c : owner->components())
    if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) targets.emplace_back(c.get());
  int n = 0;
  for (auto& t : targets)
    if (Component* c = t.get(); c && c->isActiveAndEnabled()) call(*dynamic_cast<H*>(c)), ++n;
  return n;
}

// The selected object of the process: selection moves on a press, and by Select.
class Selection {
 public:
  static GameObject* current();
  // Deselects the previous object (if another) and selects `go` (null: none).
  static void Select(GameObject* go);
  // Sends the frame's update to the selected object.
  static void UpdateSelected();
};

}  // namespace engine
