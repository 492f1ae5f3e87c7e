#pragma once
// Pointer events: the event system raycasts each pointer through the canvases (front to back,
// honouring raycast targets, masks and canvas groups) and then through the cameras' 2D colliders,
// and delivers press, release, click, enter, exit, drag and scroll to the nearest component on the
// hit object or its parents that implements the matching handler interface.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/graphics/render_model.h"

namespace engine {

class GameObject;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData : public Object {
  ENGINE_OBJECT(PointerEventData, Object)

 public:
  int pointerId = -1;  // -1.. -3 mouse buttons, else the finger id
  PointerButton button = PointerButton::Left;
  Vector2 position, delta, pressPosition, scrollDelta;
  Handle<GameObject> pointerEnter, pointerPress, pointerDrag, pointerCurrentRaycast;
  bool dragging = false;
  int clickCount = 0;

  static void Reflect(ClassBuilder<PointerEventData>& c);
};

struct IPointerEnterHandler {
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};

// 2D colliders: hit by pointers through the cameras that draw to the screen.
class Collider2D : public Component {
  ENGINE_OBJECT(Collider2D, Component)

 public:
  Vector2 offset;
  virtual bool OverlapPoint(Vector2 world) const { return false; }
  static void Reflect(ClassBuilder<Collider2D>& c);
};

class BoxCollider2D : public Collider2D {
  ENGINE_OBJECT(BoxCollider2D, Collider2D)

 public:
  Vector2 size{1, 1};
  bool OverlapPoint(Vector2 world) const override;
  static void Reflect(ClassBuilder<BoxCollider2D>& c);
};

class CircleCollider2D : public Collider2D {
  ENGINE_OBJECT(CircleCollider2D, Collider2D)

 public:
  float radius = 0.5f;
  bool OverlapPoint(Vector2 world) const override;
  static void Reflect(ClassBuilder<CircleCollider2D>& c);
};

struct RaycastResult {
  GameObject* gameObject = nullptr;
  Vector3 worldPosition;
};

class EventSystem : public Component {
  ENGINE_OBJECT(EventSystem, Component)

 public:
  // Pixels a pressed pointer moves before a drag begins.
  int pixelDragThreshold = 10;

  static EventSystem* current();
  // Everything under a screen point, front first.
  std::vector<RaycastResult> RaycastAll(Vector2 screen) const;
  bool IsPointerOverGameObject() const;
  // One step of pointer processing (the frame's Update calls it).
  void Process();

  void Awake() override;
  void OnDestroy() override;
  void Update() override { Process(); }

  static void Reflect(ClassBuilder<EventSystem>& c);

 private:
  struct PointerState {
    std::shared_ptr<PointerEventData> data;
    bool pressed = false;
    bool seen = false;
  };
  void Step(PointerState& s, Vector2 pos, bool down, bool up, bool held, Vector2 scroll);
  PointerState& StateFor(int id);
  std::vector<std::pair<int, PointerState>> pointers_;
  // What the last full pass saw: with the same scene, screen and an idle pointer the layout and
  // the hits are the same, so a frame without input walks nothing.
  uint64_t seen_changes_ = 0;
  Vector2 seen_screen_{-1, -1};
};

}  // namespace engine
