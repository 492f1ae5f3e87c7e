/*
 * Moves a content rectangle behind a view by dragging, wheel, inertia and spring, and reports the
 * scroll position. The handlers place the content at once through SetContentAnchoredPosition,
 * while LateUpdate does what takes time: it pulls overscrolled content back, lets it glide,
 * measures its speed during a drag and notifies listeners of a change. Bounds are compared in the
 * view's local space, and CalculateOffset supplies the correction that dragging, wheel and
 * LateUpdate share. velocity_ links the phases: a drag fills it, and the glide and spring use it
 * up.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(ScrollRectEvent, "engine.ScrollRectEvent")
ENGINE_DEFINE_TYPE(ScrollRect, "engine.ScrollRect")

namespace {

// How far past an edge rubber lets the content go for a pull of `over` (never a whole view).
float RubberDelta(float over, float view_size) {
  // Without a view size there is no scale for the pull, and the division below would fail.
  if (view_size <= 0) return 0;
  // The result nears view_size as the pull grows: in a view of 100, a pull of 100 gives about
  // 35.5. The sign follows `over`.
  return (1 - 1 / (std::abs(over) * 0.55f / view_size + 1)) * view_size * (over < 0 ? -1.0f : 1.0f);
}

// A critically damped spring from `current` towards `target` taking about `smooth_time` seconds.
float ScrollSmoothDamp(float current, float target, float& speed, float smooth_time, float dt) {
  // A floor keeps a zero smooth time from dividing by zero.
  smooth_time = std::max(0.0001f, smooth_time);
  float omega = 2 / smooth_time, x = omega * dt;
  float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target, temp = (speed + omega * change) * dt;
  // The speed goes back to the caller, who must pass it in again next frame for the motion to stay
  // smooth.
  speed = (speed - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  if ((target - current > 0) == (out > target)) {  // never past the target
    out = target;
    speed = 0;
  }
  return out;
}

float ScrollAxis(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
// The reference form lets one loop write either component.
float& ScrollAxis(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

}  // namespace

void ScrollRectEvent::RemoveAllListeners() {
  native_.clear();
  scripts_.clear();
}

void ScrollRectEvent::Invoke(Vector2 position) {
  // Copies: a listener may add or remove listeners.
  auto native = native_;
  auto scripts = scripts_;
  for (auto& f : native) f(position);
  const Value arg[1] = {Value(position)};
  for (auto& c : scripts) {
    // A throwing script is logged and the listeners after it still run. Native listeners are
    // outside this protection.
    try {
      c->Call(arg);
    } catch (const std::exception& ex) {
      Log::ErrorF("ScrollRect: a value-changed listener failed: {}", ex.what());
    }
  }
}

void ScrollRectEvent::Reflect(ClassBuilder<ScrollRectEvent>& c) {
  c.MethodFn("AddListener", [](ScrollRectEvent& ev, Callback cb) {
    // Refusing an empty callback here reports the mistake at the script's call instead of at a
    // later Invoke.
    if (!cb) throw BindError("ScrollRect.onValueChanged:AddListener needs a function");
    ev.AddScriptListener(std::move(cb));
  });
  c.Method("RemoveAllListeners", &ScrollRectEvent::RemoveAllListeners);
  c.Method("Invoke", &ScrollRectEvent::Invoke);
}

// Without a viewport, the component's own rectangle is the view.
RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.get()) return v;
  return GetComponent<RectTransform>();
}

ScrollRect::Bounds ScrollRect::ViewBounds() const {
  RectTransform* v = View();
  if (!v) return {};
  Rect r = v->rect();
  return {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
}

// Box of the content's four corners in the view's local space, so its scale and rotation count.
// Missing content or view gives default bounds.
ScrollRect::Bounds ScrollRect::ContentBounds() const {
  RectTransform* c = content.get();
  RectTransform* v = View();
  if (!c || !v) return {};
  Vector3 corners[4];
  c->GetWorldCorners(corners);
  // Starts inside out, so the first corner sets both ends.
  Bounds b{{1e30f, 1e30f}, {-1e30f, -1e30f}};
  for (const Vector3& w : corners) {
    Vector3 l = v->transform()->InverseTransformPoint(w);
    b.min = {std::min(b.min.x, l.x), std::min(b.min.y, l.y)};
    b.max = {std::max(b.max.x, l.x), std::max(b.max.y, l.y)};
  }
  // Content smaller than the view counts as the view's size, placed by the content's pivot.
  Bounds view = ViewBounds();
  for (int axis = 0; axis < 2; ++axis) {
    // With a view 300 high, content 100 high and a vertical pivot of 1, the excess of 200 goes
    // below and the top edge stays put. After this the box is at least as large as the view.
    float excess = ScrollAxis(view.size(), axis) - ScrollAxis(b.size(), axis);
    if (excess <= 0) continue;
    float pivot = ScrollAxis(c->pivot(), axis);
    ScrollAxis(b.min, axis) -= excess * pivot;
    ScrollAxis(b.max, axis) += excess * (1 - pivot);
  }
  return b;
}

// Returns what must be added to a move by `delta` so that no gap opens between the content's edge
// and the view's. It moves nothing itself. Axes that don't scroll, and Unrestricted movement, give
// zero.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  Bounds view = ViewBounds(), c = ContentBounds();
  const bool scrolls[2] = {horizontal, vertical};
  for (int axis = 0; axis < 2; ++axis) {
    if (!scrolls[axis]) continue;
    float min = ScrollAxis(c.min, axis) + ScrollAxis(delta, axis),
          max = ScrollAxis(c.max, axis) + ScrollAxis(delta, axis);
    // A negative to_min is a gap at the low edge, a positive to_max one at the high edge. With a
    // view of 0..100 and content at -110..90, to_max is 10, so the content has to go up by 10. The
    // small tolerance keeps rounding from counting as a gap.
    float to_min = ScrollAxis(view.min, axis) - min, to_max = ScrollAxis(view.max, axis) - max;
    // Vertical lists hold their top edge first, horizontal ones their left edge.
    if (axis == 0) {
      if (to_min < -0.001f)
        offset.x = to_min;
      else if (to_max > 0.001f)
        offset.x = to_max;
    } else {
      if (to_max > 0.001f)
        offset.y = to_max;
      else if (to_min < -0.001f)
        offset.y = to_min;
    }
  }
  return offset;
}

// 0 shows the left or bottom end, 1 the right or top. With a view of 0..100 and content at
// -50..150, 100 is hidden and the result is 0.5. Overscrolled content gives values outside 0..1.
float ScrollRect::NormalizedAlong(int axis) const {
  if (!content.get()) return 0;
  Bounds view = ViewBounds(), c = ContentBounds();
  float hidden = ScrollAxis(c.size(), axis) - ScrollAxis(view.size(), axis);
  // With nothing hidden the ratio has no meaning, and dividing would blow up, so the answer is one
  // end or the other.
  if (hidden <= 0.001f) return ScrollAxis(view.min, axis) > ScrollAxis(c.min, axis) + 0.001f ? 1.0f : 0.0f;
  return (ScrollAxis(view.min, axis) - ScrollAxis(c.min, axis)) / hidden;
}

void ScrollRect::SetNormalizedAlong(int axis, float value) {
  RectTransform* rt = content.get();
  if (!rt) return;
  Bounds view = ViewBounds(), c = ContentBounds();
  float hidden = ScrollAxis(c.size(), axis) - ScrollAxis(view.size(), axis);
  // In the example of NormalizedAlong, a value of 0.25 wants the low edge at -25, a move of 25
  // from -50. The value isn't clamped, and the horizontal and vertical switches aren't consulted.
  float wanted_min = ScrollAxis(view.min, axis) - value * hidden;
  Vector2 pos = rt->anchoredPosition();
  float moved = wanted_min - ScrollAxis(c.min, axis);
  if (std::abs(moved) < 0.0001f) return;
  ScrollAxis(pos, axis) += moved;
  rt->set_anchoredPosition(pos);
  // Ends a glide on both axes, or it would carry the content away from the place just set.
  velocity_ = {};
}

void ScrollRect::set_normalizedPosition(Vector2 v) {
  SetNormalizedAlong(0, v.x);
  SetNormalizedAlong(1, v.y);
}

// Keeps the old coordinate on an axis that doesn't scroll and skips a write that changes nothing.
// It uses content without a null test, so callers have to make sure there is one.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* rt = content.get();
  Vector2 now = rt->anchoredPosition();
  if (!horizontal) position.x = now.x;
  if (!vertical) position.y = now.y;
  if (!(position == now)) rt->set_anchoredPosition(position);
}

// Converts the pointer to the view's space. The view stays still while the content is dragged, so
// the moving content doesn't disturb the measurement.
bool ScrollRect::LocalPointer(const PointerEventData& e, Vector2* local) const {
  RectTransform* v = View();
  if (!v) return false;
  Vector3 world{e.position.x, e.position.y, 0};  // an overlay canvas is laid out in screen pixels
  // The nearest canvas upwards leads to its root, whose render mode and camera decide the
  // conversion; the search stops there.
  for (Transform* t = v->transform(); t; t = t->parent()) {
    auto* cv = t->gameObject()->GetComponent<Canvas>();
    if (!cv) continue;
    Canvas* root = cv->rootCanvas();
    if (Camera* cam = root->worldCamera.get(); cam && root->renderMode != RenderMode::ScreenSpaceOverlay)
      world = cam->ScreenToWorldPoint(
          e.position, {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
    break;
  }
  Vector3 l = v->transform()->InverseTransformPoint(world);
  *local = {l.x, l.y};
  return true;
}

// Records where pointer and content were; OnDrag works from this pair.
void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !Usable()) return;
  if (!LocalPointer(e, &pointer_start_)) return;
  content_start_ = content->anchoredPosition();
  velocity_ = {};
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != PointerButton::Left || !Usable()) return;
  Vector2 local;
  if (!LocalPointer(e, &local)) return;
  // Worked out from the start of the drag, not from the last event, so rubber and clamping don't
  // add up over time and the content returns with the pointer.
  Vector2 position = content_start_ + (local - pointer_start_);
  // CalculateOffset measures from where the content is now, so it gets the difference to that
  // place.
  Vector2 offset = CalculateOffset(position - content->anchoredPosition());
  position = position + offset;
  if (movementType == MovementType::Elastic) {
    // The position is now at the edge. Pulled 100 too far in a view of 100, the offset is -100,
    // its rubber about -35.5, and subtracting that leaves the content 35.5 past the edge.
    Vector2 view = ViewBounds().size();
    if (offset.x != 0) position.x -= RubberDelta(offset.x, view.x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, view.y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  // velocity_ is kept, and LateUpdate glides on with it.
  if (e.button == PointerButton::Left) dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!Usable()) return;
  Vector2 delta = e.scrollDelta;
  delta.y = -delta.y;  // the wheel turned up shows what lies above
  // One axis only: the wheel's other axis drives it too.
  if (vertical && !horizontal) {
    // The larger of the two wins, so a sideways wheel works and a small drift on the other axis is
    // ignored.
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  // Tells this frame's LateUpdate to use a softer spring, three times as slow, while the wheel
  // turns.
  scrolling_ = true;
  Vector2 position =
      content->anchoredPosition() + Vector2{delta.x * scrollSensitivity, delta.y * scrollSensitivity};
  // Elastic content may pass the edge here; the spring in LateUpdate brings it back.
  if (movementType == MovementType::Clamped)
    position = position + CalculateOffset(position - content->anchoredPosition());
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnDisable() {
  // A disabled component can't count on receiving the end of the drag, so the state is dropped
  // here.
  dragging_ = scrolling_ = false;
  velocity_ = {};
}

// True when a press or touch began this frame and its front hit is this object or a descendant.
// Something unrelated in front of the list doesn't count.
bool ScrollRect::PressedOnThis() const {
  EventSystem* events = EventSystem::current();
  if (!events) return false;
  auto front_hit_is_mine = [&](Vector2 screen) {
    auto hits = events->RaycastAll(screen);
    for (Transform* t = hits.empty() ? nullptr : hits.front().gameObject->transform(); t; t = t->parent())
      if (t == transform()) return true;
    return false;
  };
  if (Input::GetMouseButtonDown(0) && front_hit_is_mine(Input::mousePosition())) return true;
  for (int i = 0; i < Input::touchCount(); ++i)
    if (Input::GetTouch(i).beganThisFrame && front_hit_is_mine(Input::GetTouch(i).position)) return true;
  return false;
}

void ScrollRect::LateUpdate() {
  if (!content.get()) return;
  // Unscaled time, so lists still move when the game's time scale is zero.
  const float dt = static_cast<float>(world().time().unscaledDeltaTime);
  RectTransform* rt = content.get();
  // A finger put on a gliding list holds it, as on a phone.
  if (!dragging_ && !(velocity_ == Vector2{}) && PressedOnThis()) velocity_ = {};
  Vector2 offset = CalculateOffset({});
  // A drag owns the position, so spring and inertia wait until it ends.
  if (!dragging_ && dt > 0 && (!(offset == Vector2{}) || !(velocity_ == Vector2{}))) {
    Vector2 position = rt->anchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      float& speed = ScrollAxis(velocity_, axis);
      if (movementType == MovementType::Elastic && ScrollAxis(offset, axis) != 0) {
        float at = ScrollAxis(position, axis);
        float smooth = scrolling_ ? elasticity * 3 : elasticity;
        // The spring shares velocity_ with the glide, so content that runs past an edge slows and
        // turns without a jump.
        ScrollAxis(position, axis) = ScrollSmoothDamp(at, at + ScrollAxis(offset, axis), speed, smooth, dt);
        if (std::abs(speed) < 1) speed = 0;
      } else if (inertia) {
        // The rate is the share of speed left after one second, whatever the frame rate: 0.25
        // leaves half after 0.5 s. Speeds under 1 are cut to zero so that the glide ends.
        speed *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
        if (std::abs(speed) < 1) speed = 0;
        ScrollAxis(position, axis) += speed * dt;
      } else {
        speed = 0;
      }
    }
    if (movementType == MovementType::Clamped)
      position = position + CalculateOffset(position - rt->anchoredPosition());
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia && dt > 0 && has_prev_) {
    Vector2 now = rt->anchoredPosition();
    // prev_position_ still holds last frame's place, so this must come before it is updated below.
    Vector2 fresh{(now.x - prev_position_.x) / dt, (now.y - prev_position_.y) / dt};
    // Blends in a tenth of a second's worth: at dt 0.02 a fifth of the new speed counts. A pointer
    // held still lets the speed fade, so releasing it then doesn't fling the content.
    float k = std::min(1.0f, dt * 10);
    velocity_ = velocity_ + Vector2{(fresh.x - velocity_.x) * k, (fresh.y - velocity_.y) * k};
  }
  Bounds view = ViewBounds(), bounds = ContentBounds();
  Vector2 position = rt->anchoredPosition();
  // Comparing against stored values also catches moves by scripts and changes of size. The first
  // pass notifies in any case.
  if (!has_prev_ || !(view == prev_view_) || !(bounds == prev_content_) || !(position == prev_position_)) {
    has_prev_ = true;
    prev_view_ = view;
    prev_content_ = bounds;
    prev_position_ = position;
    // The new state is stored before the call, so content moved by a listener is noticed and
    // reported next frame.
    onValueChanged->Invoke(normalizedPosition());
  }
  scrolling_ = false;
}

void ScrollRect::Reflect(ClassBuilder<ScrollRect>& c) {
  c.Field("content", &ScrollRect::content);
  c.Field("viewport", &ScrollRect::viewport);
  c.Field("horizontal", &ScrollRect::horizontal);
  c.Field("vertical", &ScrollRect::vertical);
  c.Field("movementType", &ScrollRect::movementType);
  c.Field("elasticity", &ScrollRect::elasticity);
  c.Field("inertia", &ScrollRect::inertia);
  c.Field("decelerationRate", &ScrollRect::decelerationRate);
  c.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
  // Scripts add listeners to this object but can't replace it; LateUpdate calls through it without
  // a test.
  c.ReadOnlyField("onValueChanged", &ScrollRect::onValueChanged);
  c.Property("velocity", &ScrollRect::velocity, &ScrollRect::set_velocity);
  c.Property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::set_normalizedPosition);
  c.Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
             &ScrollRect::set_horizontalNormalizedPosition);
  c.Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
             &ScrollRect::set_verticalNormalizedPosition);
  c.Property("isDragging", &ScrollRect::isDragging);
  c.Method("StopMovement", &ScrollRect::StopMovement);
}

}  // namespace engine
