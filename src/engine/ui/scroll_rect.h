#pragma once
// A scroll rectangle: a content rectangle moved inside a viewport by dragging, flinging and the
// scroll wheel, horizontally and/or vertically. Past its edges the content is let through freely
// (unrestricted), stretched like rubber and pulled back (elastic) or stopped (clamped); after a
// drag it glides on with inertia. Normalized positions read and set where the view is (0 = left or
// bottom, 1 = right or top), and every frame the view moved tells the value-changed listeners.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/value.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"

namespace engine {

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

// A scroll rectangle's value-changed notification: native listeners, then script listeners, each
// called with the normalized position.
class ScrollRectEvent : public Object {
  ENGINE_OBJECT(ScrollRectEvent, Object)

 public:
  void AddListener(std::function<void(Vector2)> f) { native_.push_back(std::move(f)); }
  void AddScriptListener(Callback c) { scripts_.push_back(std::move(c)); }
  void RemoveAllListeners();
  void Invoke(Vector2 position);

  static void Reflect(ClassBuilder<ScrollRectEvent>& c);

 private:
  std::vector<std::function<void(Vector2)>> native_;
  std::vector<Callback> scripts_;
};

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  ENGINE_OBJECT(ScrollRect, Component)

 public:
  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // none: the scroll rectangle's own rectangle
  bool horizontal = true, vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;  // seconds the pull-back takes, roughly
  bool inertia = true;
  float decelerationRate = 0.135f;  // share of the speed kept after one second
  // Content units per scroll-wheel step (the window reports whole steps).
  float scrollSensitivity = 1;
  std::shared_ptr<ScrollRectEvent> onValueChanged = std::make_shared<ScrollRectEvent>();

  Vector2 velocity() const { return velocity_; }
  void set_velocity(Vector2 v) { velocity_ = v; }
  Vector2 normalizedPosition() const {
    return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
  }
  void set_normalizedPosition(Vector2 v);
  float horizontalNormalizedPosition() const { return NormalizedAlong(0); }
  float verticalNormalizedPosition() const { return NormalizedAlong(1); }
  void set_horizontalNormalizedPosition(float v) { SetNormalizedAlong(0, v); }
  void set_verticalNormalizedPosition(float v) { SetNormalizedAlong(1, v); }
  bool isDragging() const { return dragging_; }
  void StopMovement() { velocity_ = {}; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  void OnDisable() override;
  void LateUpdate() override;

  static void Reflect(ClassBuilder<ScrollRect>& c);

 private:
  struct Bounds {
    Vector2 min, max;
    Vector2 size() const { return {max.x - min.x, max.y - min.y}; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };
  RectTransform* View() const;
  // The viewport's rectangle and the content's (grown to the view's size around its pivot when
  // smaller), both in the viewport's local units.
  Bounds ViewBounds() const;
  Bounds ContentBounds() const;
  // How far the content, moved by `delta`, must go back to sit inside the view (0 unrestricted).
  Vector2 CalculateOffset(Vector2 delta) const;
  float NormalizedAlong(int axis) const;
  void SetNormalizedAlong(int axis, float value);
  void SetContentAnchoredPosition(Vector2 position);
  bool LocalPointer(const PointerEventData& e, Vector2* local) const;
  // A pointer went down this frame on something of this scroll rectangle (the front hit).
  bool PressedOnThis() const;
  bool Usable() const { return content.get() && isActiveAndEnabled(); }

  Vector2 velocity_;
  bool dragging_ = false, scrolling_ = false;
  Vector2 pointer_start_, content_start_;
  Vector2 prev_position_;
  Bounds prev_view_, prev_content_;
  bool has_prev_ = false;
};

}  // namespace engine
