/*
 * Turns the frame's mouse and touch input into calls on the handler interfaces of components.
 * Process updates the selected object, lays out the canvases, then runs Step for each touch and
 * last for the mouse. Step takes the front hit from RaycastAll, which gathers canvases and
 * colliders and orders them front first, and walks up the parents to find the object that handles
 * each event. What a pointer pressed, entered or drags is kept between frames in its PointerState,
 * while the current system and the selection are shared by the whole process.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/scene_changes.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/execute_events.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"

namespace engine {

ENGINE_DEFINE_TYPE(PointerEventData, "engine.PointerEventData")
ENGINE_DEFINE_TYPE(Collider2D, "engine.Collider2D")
ENGINE_DEFINE_TYPE(BoxCollider2D, "engine.BoxCollider2D")
ENGINE_DEFINE_TYPE(CircleCollider2D, "engine.CircleCollider2D")
ENGINE_DEFINE_TYPE(EventSystem, "engine.EventSystem")

namespace {

// Set by the first system to awake and cleared only when that one is destroyed.
EventSystem* g_current = nullptr;
Handle<GameObject> g_selected;

// One separately sorted thing to hit test. Either canvas or collider is set, the other is null;
// something seen by several cameras gets one unit for each, as its distance differs.
struct Unit {
  int layer, order;
  float distance;
  int seq;
  Canvas* canvas;  // or
  Collider2D* collider;
  Camera* camera;  // null for overlay canvases
};

// Front first: the reverse of the drawing order.
bool InFront(const Unit& a, const Unit& b) {
  // Each key counts only when those before it tie: in one layer, order 5 beats order 3 even from
  // farther away. The final seq test puts the later collected unit in front.
  if (a.layer != b.layer) return a.layer > b.layer;
  if (a.order != b.order) return a.order > b.order;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.seq > b.seq;
}

// Snapshot of the enabled cameras, canvases and colliders in active objects. It holds raw
// pointers, so it is built afresh where needed and not kept across frames.
struct Scene {
  std::vector<Camera*> cameras;
  std::vector<Canvas*> canvases;
  std::vector<Collider2D*> colliders;
  void Collect(GameObject* go) {
    // Testing activeSelf is enough because the walk starts at the roots: an inactive parent ends
    // it before its children are reached.
    if (!go->activeSelf()) return;
    for (const auto& c : go->components()) {
      if (!c->enabled()) continue;
      if (auto* cam = Cast<Camera>(c.get())) cameras.push_back(cam);
      // A nested canvas that does not override sorting is left out, as HitTree reaches it from the
      // canvas above.
      if (auto* cv = Cast<Canvas>(c.get()); cv && (cv->isRootCanvas() || cv->overrideSorting))
        canvases.push_back(cv);
      if (auto* col = Cast<Collider2D>(c.get())) colliders.push_back(col);
    }
    for (Transform* t : go->transform()->children()) Collect(t->gameObject());
  }
};

// Whether a sprite mask lets its children show at `world`: where its sprite's texel, times the
// graphic's alpha, is one the stencil marks (the drawn mask discards alpha under 1/255).
bool MaskShows(GameObject& go, Vector3 world) {
  auto* img = go.GetComponent<Image>();
  // Without an enabled image and sprite there is no alpha to test, so the mask's rectangle,
  // checked earlier in HitTree, is the only limit.
  if (!img || !img->enabled() || !img->sprite) return true;
  Vector3 local = go.transform()->InverseTransformPoint(world);
  // The two alphas multiply: 0.5 in the texel and 0.004 in the colour give 0.002, below 1/255
  // (about 0.0039), so the point is hidden.
  return img->SpriteAlphaAt({local.x, local.y}) * img->color.a >= 1.0f / 255;
}

// Whether a component on the object refuses the hit.
bool Filtered(GameObject* go, Vector3 world) {
  for (const auto& c : go->components())
    if (auto* f = dynamic_cast<ICanvasRaycastFilter*>(c.get());
        f && c->enabled() && !f->IsRaycastLocationValid(world))
      return true;
  return false;
}

// Raycast-target graphics under `world` in the subtree, front first.
void HitTree(GameObject* go, Vector3 world, bool unit_root, std::vector<RaycastResult>& out) {
  if (!go->activeSelf()) return;
  // RaycastAll tests such a canvas as its own unit, so entering it here would report its hits
  // twice. The flag exempts the starting object, which would otherwise be turned away at once.
  if (!unit_root)
    if (auto* cv = go->GetComponent<Canvas>(); cv && cv->enabled() && cv->overrideSorting) return;
  // Returning here drops the children as well as this object's own graphics.
  if (auto* g = go->GetComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts) return;
  auto* rt = go->GetComponent<RectTransform>();
  bool clips = false;
  if (auto* m = go->GetComponent<RectMask2D>(); m && m->enabled()) clips = true;
  if (auto* m = go->GetComponent<Mask>(); m && m->enabled()) clips = true;
  // Outside the rectangle the children are clipped from view, so they must not be hit even where
  // their own rectangles reach.
  if (clips && rt && !rt->ContainsWorldPoint(world)) return;
  if (auto* m = go->GetComponent<Mask>(); m && m->enabled() && !MaskShows(*go, world)) return;
  // A refusing filter (a pass-through listener, say) takes its object's graphics out of the hit
  // test with everything below it, so nothing there can pass a press up to it either; a nested
  // canvas that sorts on its own is its own unit and keeps its hits.
  if (Filtered(go, world)) return;
  // Children draw over their parent and later siblings over earlier ones, so front first means
  // children before the object itself, last child first.
  const auto& kids = go->transform()->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) HitTree((*it)->gameObject(), world, false, out);
  for (const auto& c : go->components()) {
    auto* g = Cast<Graphic>(c.get());
    // Alpha is not looked at: an invisible graphic is how UI authors make click-catchers.
    if (!g || !g->enabled() || !g->raycastTarget) continue;
    if (rt && rt->ContainsWorldPoint(world)) {
      out.push_back({go, world});
      // One result for each object is enough, however many graphics it carries.
      break;
    }
  }
}

Vector2 ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

// Finds the nearest active, enabled component implementing H, starting at go and climbing through
// its parents. owner is written only on success, and a null go gives null.
template <typename H>
H* Handler(GameObject* go, GameObject** owner) {
  for (GameObject* o = go; o; o = o->transform()->parent() ? o->transform()->parent()->gameObject() : nullptr)
    for (const auto& c : o->components()) {
      // A disabled handler is passed over, so the event can go to another component or an
      // ancestor.
      if (!c->isActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<H*>(c.get())) {
        if (owner) *owner = o;
        return h;
      }
    }
  return nullptr;
}

// Step passes in what OwnerOf found without checking it, so owner may be null.
template <typename H, typename F>
void Send(GameObject* owner, F&& call) {
  ExecuteOn<H>(owner, std::forward<F>(call));
}

template <typename H>
GameObject* OwnerOf(GameObject* go) {
  GameObject* owner = nullptr;
  Handler<H>(go, &owner);
  return owner;
}

}  // namespace

void PointerEventData::Reflect(ClassBuilder<PointerEventData>& c) {
  c.ReadOnlyField("pointerId", &PointerEventData::pointerId);
  c.ReadOnlyField("position", &PointerEventData::position);
  c.ReadOnlyField("delta", &PointerEventData::delta);
  c.ReadOnlyField("pressPosition", &PointerEventData::pressPosition);
  c.ReadOnlyField("scrollDelta", &PointerEventData::scrollDelta);
  c.ReadOnlyField("dragging", &PointerEventData::dragging);
  c.ReadOnlyField("clickCount", &PointerEventData::clickCount);
  // The handles are resolved at each read, so the reader gets an object or null, not the handle.
  c.Property("pointerEnter", [](PointerEventData& e) { return e.pointerEnter.get(); });
  c.Property("pointerPress", [](PointerEventData& e) { return e.pointerPress.get(); });
  c.Property("pointerDrag", [](PointerEventData& e) { return e.pointerDrag.get(); });
  c.Property("pointerCurrentRaycast", [](PointerEventData& e) { return e.pointerCurrentRaycast.get(); });
}

void Collider2D::Reflect(ClassBuilder<Collider2D>& c) { c.Field("offset", &Collider2D::offset); }

// The point is given the collider's own z, then compared in local space. Edges count: with
// offset.x 1 and size.x 4, local x from -1 to 3 is inside.
bool BoxCollider2D::OverlapPoint(Vector2 world) const {
  Vector3 l = transform()->InverseTransformPoint({world.x, world.y, transform()->position().z});
  return std::abs(l.x - offset.x) <= size.x / 2 && std::abs(l.y - offset.y) <= size.y / 2;
}

void BoxCollider2D::Reflect(ClassBuilder<BoxCollider2D>& c) { c.Field("size", &BoxCollider2D::size); }

// Comparing squares avoids a square root, and the rim counts: with radius 2, a point at local (0,
// 2) from the offset gives 4 <= 4.
bool CircleCollider2D::OverlapPoint(Vector2 world) const {
  Vector3 l = transform()->InverseTransformPoint({world.x, world.y, transform()->position().z});
  float dx = l.x - offset.x, dy = l.y - offset.y;
  return dx * dx + dy * dy <= radius * radius;
}

void CircleCollider2D::Reflect(ClassBuilder<CircleCollider2D>& c) {
  c.Field("radius", &CircleCollider2D::radius);
}

EventSystem* EventSystem::current() { return g_current; }

void EventSystem::Awake() {
  if (!g_current) g_current = this;
}

void EventSystem::OnDestroy() {
  if (g_current == this) g_current = nullptr;
}

// Builds the sort units, then tests overlay canvases first, since they lie over what the cameras
// draw, and after them each screen camera's units. The first result is the frontmost, which Step
// relies on.
std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screen) const {
  Scene scene;
  for (GameObject* root : world().roots()) scene.Collect(root);
  std::vector<Unit> overlay, per_camera;
  // Runs on from canvases to colliders, so on a full tie a collider comes before a canvas.
  int seq = 0;
  for (Canvas* cv : scene.canvases) {
    Canvas* root = cv->rootCanvas();
    int layer = SortingLayer::GetLayerValueFromName(cv->sortingLayerName);
    if (root->renderMode == RenderMode::WorldSpace) {
      // In the scene like a sprite: every screen camera that draws its layer can hit it.
      for (Camera* cam : scene.cameras)
        if (!cam->targetTexture && cam->Draws(cv->sortingLayerID()))
          per_camera.push_back({layer, cv->sortingOrder,
                                cv->transform()->position().z - cam->transform()->position().z, seq++, cv,
                                nullptr, cam});
      continue;
    }
    // The root canvas decides the mode for nested ones too. A camera-mode canvas with no camera
    // set is treated as an overlay.
    Camera* cam = root->renderMode == RenderMode::ScreenSpaceCamera ? root->worldCamera.get() : nullptr;
    Unit u{layer, cv->sortingOrder, cam ? root->planeDistance : 0, seq++, cv, nullptr, cam};
    (cam ? per_camera : overlay).push_back(u);
  }
  for (Collider2D* col : scene.colliders) {
    auto* sr = col->GetComponent<SpriteRenderer>();
    // A collider without a sprite renderer sorts as order 0 in the Default layer, and every screen
    // camera can hit it.
    int layer = SortingLayer::GetLayerValueFromName(sr ? sr->sortingLayerName : "Default");
    for (Camera* cam : scene.cameras) {
      if (cam->targetTexture) continue;  // only what the screen shows takes pointers
      if (sr && !cam->Draws(sr->sortingLayerID())) continue;
      // Smaller is nearer: from a camera at z -10, an object at z -5 has distance 5 and beats one
      // at z 0 with distance 10.
      per_camera.push_back({layer, sr ? sr->sortingOrder : 0,
                            col->transform()->position().z - cam->transform()->position().z, seq++, nullptr,
                            col, cam});
    }
  }
  std::stable_sort(overlay.begin(), overlay.end(), InFront);
  std::vector<Camera*> cams = scene.cameras;
  // Cameras of greater depth draw later, over the others, so their units are tested first.
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth > b->depth; });
  std::vector<RaycastResult> out;
  Vector2 size = ScreenSize();
  // Overlay canvases are hit tested in screen pixels, so the pointer position serves as the world
  // point.
  for (const Unit& u : overlay) HitTree(u.canvas->gameObject(), {screen.x, screen.y, 0}, true, out);
  for (Camera* cam : cams) {
    // Also drops camera-mode canvases whose camera renders to a texture, which the canvas loop
    // above let through.
    if (cam->targetTexture) continue;
    std::vector<Unit> mine;
    for (const Unit& u : per_camera)
      if (u.camera == cam) mine.push_back(u);
    std::stable_sort(mine.begin(), mine.end(), InFront);
    // Only x and y are used; each unit supplies its own z so that the point lies in its plane.
    Vector3 w = cam->ScreenToWorldPoint(screen, size);
    for (const Unit& u : mine) {
      if (u.canvas) {
        HitTree(u.canvas->gameObject(), {w.x, w.y, u.canvas->transform()->position().z}, true, out);
      } else if (u.collider->OverlapPoint({w.x, w.y})) {
        out.push_back({u.collider->gameObject(), {w.x, w.y, u.collider->transform()->position().z}});
      }
    }
  }
  return out;
}

// Runs a full raycast for the mouse position at each call; colliders count as well as UI graphics.
bool EventSystem::IsPointerOverGameObject() const { return !RaycastAll(Input::mousePosition()).empty(); }

// Finds or creates the state of a pointer: touches use their finger id, the mouse -1. The
// reference points into pointers_, which Process adds to and erases from, so fetch it again for
// each Step.
EventSystem::PointerState& EventSystem::StateFor(int id) {
  for (auto& [pid, s] : pointers_)
    if (pid == id) return s;
  pointers_.push_back({id, PointerState{std::make_shared<PointerEventData>()}});
  pointers_.back().second.data->pointerId = id;
  return pointers_.back().second;
}

// Advances one pointer by a frame: hit test, exit and enter, press, drag, release, scroll. As the
// press block precedes the release block, a down and an up in the same frame both take effect.
void EventSystem::Step(PointerState& s, Vector2 pos, bool down, bool up, bool held, Vector2 scroll) {
  PointerEventData& e = *s.data;
  auto hits = RaycastAll(pos);
  GameObject* hit = hits.empty() ? nullptr : hits.front().gameObject;
  // Must come before position is overwritten. A pointer's first step has no earlier position, so
  // its delta is zero instead of a jump.
  e.delta = s.seen ? pos - e.position : Vector2{};
  e.position = pos;
  e.scrollDelta = scroll;
  e.pointerCurrentRaycast = Handle<GameObject>(hit);
  s.seen = true;

  // Enter and exit follow the object that handles them, so moving inside one button is quiet.
  GameObject* enter = hit ? OwnerOf<IPointerEnterHandler>(hit) : nullptr;
  // With no enter handler the hit object itself is remembered, so an exit handler on it or above
  // it is still found when the pointer leaves.
  if (!enter) enter = hit;
  if (enter != e.pointerEnter.get()) {
    if (GameObject* old = e.pointerEnter.get())
      Send<IPointerExitHandler>(OwnerOf<IPointerExitHandler>(old), [&](auto& h) { h.OnPointerExit(e); });
    // Changed between the two calls: OnPointerExit still sees the old object in pointerEnter,
    // OnPointerEnter the new one.
    e.pointerEnter = Handle<GameObject>(enter);
    if (enter)
      Send<IPointerEnterHandler>(OwnerOf<IPointerEnterHandler>(enter), [&](auto& h) { h.OnPointerEnter(e); });
  }

  if (down && !s.pressed) {
    s.pressed = true;
    e.pressPosition = pos;
    e.dragging = false;
    GameObject* press = hit ? OwnerOf<IPointerDownHandler>(hit) : nullptr;
    // Pressing empty space, or something without a select handler above it, clears the selection.
    // This happens before OnPointerDown, so that handler already sees the new selection.
    Selection::Select(hit ? OwnerOf<ISelectHandler>(hit) : nullptr);
    Send<IPointerDownHandler>(press, [&](auto& h) { h.OnPointerDown(e); });
    GameObject* click = hit ? OwnerOf<IPointerClickHandler>(hit) : nullptr;
    // An object that handles clicks but not presses still becomes the pressed object, otherwise
    // the release below could not find its click handler.
    e.pointerPress = Handle<GameObject>(press ? press : click);
    GameObject* drag = hit ? OwnerOf<IDragHandler>(hit) : nullptr;
    if (!drag && hit) drag = OwnerOf<IBeginDragHandler>(hit);
    e.pointerDrag = Handle<GameObject>(drag);
  }

  // The release frame is included so that a quick flick, whose movement arrives together with the
  // up, still counts as a drag.
  if (s.pressed && (held || up)) {
    GameObject* drag = e.pointerDrag.get();
    Vector2 moved = pos - e.pressPosition;
    // Measured from the press position, so slow movement adds up over frames. With a threshold of
    // 10, a move of (6, 8) has length 10 and starts the drag.
    if (drag && !e.dragging && std::sqrt(moved.x * moved.x + moved.y * moved.y) >= pixelDragThreshold) {
      e.dragging = true;
      Send<IBeginDragHandler>(drag, [&](auto& h) { h.OnBeginDrag(e); });
    }
    // The step that begins a drag may send OnDrag as well; a pointer held still sends none.
    if (drag && e.dragging && (e.delta.x != 0 || e.delta.y != 0))
      Send<IDragHandler>(drag, [&](auto& h) { h.OnDrag(e); });
  }

  if (up && s.pressed) {
    s.pressed = false;
    // Goes to the object that took the press, wherever the pointer is released.
    Send<IPointerUpHandler>(e.pointerPress.get(), [&](auto& h) { h.OnPointerUp(e); });
    // A click needs the release over the object that took the press, and no drag in between.
    GameObject* pressed_click =
        e.pointerPress.get() ? OwnerOf<IPointerClickHandler>(e.pointerPress.get()) : nullptr;
    GameObject* release_click = hit ? OwnerOf<IPointerClickHandler>(hit) : nullptr;
    // Both ends are compared by the click handler's owner, so pressing a button's icon and
    // releasing over its label is still a click on the button.
    if (!e.dragging && pressed_click && pressed_click == release_click) {
      ++e.clickCount;
      Send<IPointerClickHandler>(pressed_click, [&](auto& h) { h.OnPointerClick(e); });
    }
    if (e.dragging) Send<IEndDragHandler>(e.pointerDrag.get(), [&](auto& h) { h.OnEndDrag(e); });
    // Cleared only after the up, click and end-drag calls, so those handlers can still read
    // dragging, pointerPress and pointerDrag.
    e.dragging = false;
    e.pointerPress = {};
    e.pointerDrag = {};
  }

  if ((scroll.x != 0 || scroll.y != 0) && hit)
    Send<IScrollHandler>(OwnerOf<IScrollHandler>(hit), [&](auto& h) { h.OnScroll(e); });
}

// Runs one frame of input. The order matters: layout comes before any Step, because hit tests read
// the rectangles it sets.
void EventSystem::Process() {
  // Keys reach the selected object whether or not a pointer moved.
  Selection::UpdateSelected();
  int touches = Input::touchCount();
  bool down = Input::GetMouseButtonDown(0), up = Input::GetMouseButtonUp(0), held = Input::GetMouseButton(0);
  Vector2 mouse_pos = Input::mousePosition(), scroll = Input::mouseScrollDelta();
  Vector2 screen = ScreenSize();
  // An idle frame skips layout and raycasts. A held button need not be checked: without movement
  // it can neither start nor continue a drag.
  if (touches == 0 && !down && !up && scroll == Vector2{} && SceneChanges() == seen_changes_ &&
      screen == seen_screen_) {
    auto mouse =
        std::find_if(pointers_.begin(), pointers_.end(), [](const auto& p) { return p.first == -1; });
    if (mouse != pointers_.end() && mouse->second.seen && mouse->second.data->position == mouse_pos) {
      // Otherwise last frame's movement and scroll would still be readable in the mouse's event
      // data.
      mouse->second.data->delta = {};
      mouse->second.data->scrollDelta = {};
      return;
    }
  }
  // Changes the layout makes itself count too: the next frame lays out again until it settles.
  seen_changes_ = SceneChanges();
  seen_screen_ = screen;
  // Hit tests see the layout of this screen even when nothing is drawn (headless runs, tests).
  if (Screen::width() > 0 && Screen::height() > 0) {
    Scene scene;
    for (GameObject* root : world().roots()) scene.Collect(root);
    // Collect also lists nested canvases that override sorting, hence the test for roots.
    for (Canvas* cv : scene.canvases)
      if (cv->isRootCanvas()) LayoutRootCanvas(*cv, ScreenSize());
  }
  for (int i = 0; i < touches; ++i) {
    Touch t = Input::GetTouch(i);
    PointerState& s = StateFor(t.fingerId);
    bool began = t.beganThisFrame;
    bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    // A touch counts as held until it ends or is cancelled, and it never scrolls.
    Step(s, t.position, began, ended, !ended, {});
    if (ended) {
      int id = t.fingerId;
      // Finger ids can be reused, so the state is dropped and the next touch starts unseen, with
      // no delta from this one.
      std::erase_if(pointers_, [id](const auto& p) { return p.first == id; });
    }
  }
  // Fetched after the loop, since touches may have added or removed entries in pointers_. The
  // mouse's own entry stays between frames.
  PointerState& mouse = StateFor(-1);
  Step(mouse, mouse_pos, down, up, held, scroll);
}

GameObject* Selection::current() { return g_selected.get(); }

// Null clears the selection, and selecting the current object again sends nothing. The old object
// is told before g_selected changes, so OnDeselect still sees it as current, while OnSelect sees
// the new one.
void Selection::Select(GameObject* go) {
  if (go == g_selected.get()) return;
  if (GameObject* old = g_selected.get()) ExecuteOn<IDeselectHandler>(old, [](auto& h) { h.OnDeselect(); });
  g_selected = Handle<GameObject>(go);
  if (go) ExecuteOn<ISelectHandler>(go, [](auto& h) { h.OnSelect(); });
}

void Selection::UpdateSelected() {
  if (GameObject* go = g_selected.get())
    ExecuteOn<IUpdateSelectedHandler>(go, [](auto& h) { h.OnUpdateSelected(); });
}

void EventSystem::Reflect(ClassBuilder<EventSystem>& c) {
  c.Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
  // Evaluated at each read, so it follows the changes made by Awake and OnDestroy.
  c.StaticProperty("current", [] { return current(); });
  c.Method("IsPointerOverGameObject", &EventSystem::IsPointerOverGameObject);
}

}  // namespace engine
