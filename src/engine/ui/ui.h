#pragma once
// UI data models: rectangles, canvases, images and masks. What the system's components read and
// write; laying out is done here (ui_layout.cpp), drawing is a backend's job.
#include <memory>
#include <string>

#include "engine/assets/texture.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/scene_changes.h"
#include "engine/graphics/render_model.h"

namespace engine {

class Canvas;
class RectTransform;
Vector2 PreferredSizeOf(const RectTransform& rt);
void NoteLayoutSizeChange(const RectTransform& rt);

// Where content sits in a rectangle: rows upper/middle/lower, columns left/center/right.
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

// A rectangle placed against its parent's rectangle: anchors (normalised points of the parent),
// a pivot (normalised point of itself), the pivot's offset from the anchors and the size beyond the
// anchors' span. Writes the object's local position, so the transform stays the one truth for
// where things are; the rectangle is local, around the pivot.
class RectTransform : public Component {
  ENGINE_OBJECT(RectTransform, Component)

 public:
  Vector2 anchorMin() const { return anchor_min_; }
  Vector2 anchorMax() const { return anchor_max_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 anchoredPosition() const { return anchored_position_; }
  Vector2 sizeDelta() const { return size_delta_; }
  void set_anchorMin(Vector2 v) { Set(anchor_min_, v); }
  void set_anchorMax(Vector2 v) { Set(anchor_max_, v); }
  void set_pivot(Vector2 v) { Set(pivot_, v); }
  void set_anchoredPosition(Vector2 v) {
    if (!(anchored_position_ == v)) anchored_position_ = v, MarkSceneMoved();  // a move: no size changes
    Apply();
  }
  void set_sizeDelta(Vector2 v) { Set(size_delta_, v); }
  // Edges relative to the anchors: lower-left and upper-right corner offsets.
  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void set_offsetMin(Vector2 v);
  void set_offsetMax(Vector2 v);

  // The rectangle in local units, its origin at the pivot. Remembered until anything in the scene
  // but a move changes (it depends on every parent's rectangle).
  Rect rect() const;
  Vector2 size() const { return {rect().width, rect().height}; }
  // 0 = horizontal, 1 = vertical: keeps the anchors, changes sizeDelta so the size is `size`.
  void SetSizeWithCurrentAnchors(int axis, float size);
  // Corners in world space: bottom-left, top-left, top-right, bottom-right.
  void GetWorldCorners(Vector3 out[4]) const;
  // Whether a world point lies inside the rectangle (tested in its own plane).
  bool ContainsWorldPoint(Vector3 world) const;

  RectTransform* parentRect() const;
  // Places the object from its anchors in the parent's current rectangle.
  void Apply();

  static void Reflect(ClassBuilder<RectTransform>& c);

 private:
  void SetSizeAndPosition(Vector2 size_delta, Vector2 anchored_position);
  void Set(Vector2& member, Vector2 v) {
    if (!(member == v)) member = v, SizeChanged();
    Apply();
  }
  void SizeChanged() {
    MarkSceneChanged();
    NoteLayoutSizeChange(*this);
  }
  Vector2 anchor_min_{0.5f, 0.5f}, anchor_max_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
  Vector2 anchored_position_, size_delta_{100, 100};
  mutable Rect rect_;
  mutable uint64_t rect_changes_ = ~uint64_t{0};  // SizeChanges() when rect_ was worked out
  friend Vector2 PreferredSizeOf(const RectTransform& rt);
  friend void NoteLayoutSizeChange(const RectTransform& rt);
  friend bool PreferredStillValid(const RectTransform& rt);
  // The preferred size worked out during one layout pass, valid while nothing changes in it.
  mutable Vector2 preferred_;
  mutable uint64_t preferred_changes_ = ~uint64_t{0}, preferred_pass_ = 0;
  // During a pass: the pass's size-change stamp when it was worked out, when this rectangle's own
  // size last changed, and when any size in its subtree did (see NoteLayoutSizeChange).
  mutable uint64_t preferred_stamp_ = 0, size_stamp_ = 0, subtree_size_stamp_ = 0;
};

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// The root of a UI tree (or a nested canvas that sorts on its own when `overrideSorting` is on).
// Overlay canvases cover the screen in pixels and draw above every camera; camera canvases cover
// their camera's view and sort with that camera's sprites by sorting layer and order.
class Canvas : public Component {
  ENGINE_OBJECT(Canvas, Component)

 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Handle<Camera> worldCamera;
  float planeDistance = 100;
  bool overrideSorting = false;
  int sortingOrder = 0;
  std::string sortingLayerName = "Default";
  // Set (both > 0): a root screen canvas keeps this size, centred, scaled so its height fills the screen.
  Vector2 fixedSize;

  bool isRootCanvas() const;
  // The canvas that decides this one's sorting: itself when root or overriding, else its parent's.
  Canvas* sortingCanvas() const;
  Canvas* rootCanvas() const;
  int sortingLayerID() const { return SortingLayer::NameToID(sortingLayerName); }
  float scaleFactor() const { return scale_factor_; }
  // Root canvases: size, place and scale the canvas for a screen (or camera target) of `pixels`.
  void FitToScreen(Vector2 pixels);

  static void Reflect(ClassBuilder<Canvas>& c);

 private:
  friend void LayoutRootCanvas(Canvas& canvas, Vector2 screen);
  float scale_factor_ = 1;
  // What the last layout of this root saw: the scene-change count before it and a digest of the
  // public members layout reads (host code may write them without counting a change).
  uint64_t laid_out_changes_ = ~uint64_t{0};
  uint64_t laid_out_digest_ = 0;
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

// Scales a root canvas: constant, or so a reference resolution fits, matching width (0), height (1)
// or a logarithmic blend of the two.
class CanvasScaler : public Component {
  ENGINE_OBJECT(CanvasScaler, Component)

 public:
  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;
  Vector2 referenceResolution{800, 600};
  float matchWidthOrHeight = 0;

  float ScaleFor(Vector2 pixels) const;

  static void Reflect(ClassBuilder<CanvasScaler>& c);
};

// Fades and disables a subtree: alphas multiply down the tree unless a group ignores its parents.
class CanvasGroup : public Component {
  ENGINE_OBJECT(CanvasGroup, Component)

 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  static void Reflect(ClassBuilder<CanvasGroup>& c);
};

// Anything a canvas draws: a colour, an optional material and whether pointers hit it.
class Graphic : public Component {
  ENGINE_OBJECT(Graphic, Component)

 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
  std::shared_ptr<Material> material;

  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  Canvas* canvas() const;

  static void Reflect(ClassBuilder<Graphic>& c);
};

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

// A sprite drawn into its rectangle: stretched, 9-sliced by the sprite's border, tiled at its own
// size (stretched instead when that would take more than 16384 copies), or filled part way.
// fillOrigin: horizontal 0 = left, 1 = right; vertical 0 = bottom, 1 = top; radial: the start edge
// (0 bottom, 1 right, 2 top, 3 left; radial 90 uses corners 0 bottom-left .. 3 bottom-right).
class Image : public Graphic {
  ENGINE_OBJECT(Image, Graphic)

 public:
  std::shared_ptr<Sprite> sprite;
  ImageType type = ImageType::Simple;
  bool preserveAspect = false;
  bool fillCenter = true;
  FillMethod fillMethod = FillMethod::Radial360;
  float fillAmount = 1;
  bool fillClockwise = true;
  int fillOrigin = 0;

  // Canvas units per sprite pixel are 100 / the sprite's pixelsPerUnit (a canvas has 100 of its
  // own), so a sprite made for a denser screen draws its borders and native size smaller.
  float pixelsPerUnit() const;
  // Makes the rectangle the sprite's size in canvas units.
  void SetNativeSize();
  // The alpha (0..1) of the sprite texel drawn at a point of the rectangle, in its local units:
  // simple (stretched or aspect-kept), sliced and tiled images map the point as they are drawn
  // (filled ones as simple). 0 outside the drawn part, 1 without a sprite.
  float SpriteAlphaAt(Vector2 local) const;

  static void Reflect(ClassBuilder<Image>& c);
};

// A whole texture (or a render texture) drawn with a UV rectangle.
class RawImage : public Graphic {
  ENGINE_OBJECT(RawImage, Graphic)

 public:
  std::shared_ptr<Texture2D> texture;
  Rect uvRect{0, 0, 1, 1};

  static void Reflect(ClassBuilder<RawImage>& c);
};

// Clips its children to its rectangle (pointer hits outside it are refused too).
class RectMask2D : public Component {
  ENGINE_OBJECT(RectMask2D, Component)

 public:
  static void Reflect(ClassBuilder<RectMask2D>& c);
};

// Clips its children to the opaque pixels of the graphic on its own object.
class Mask : public Component {
  ENGINE_OBJECT(Mask, Component)

 public:
  bool showMaskGraphic = true;

  static void Reflect(ClassBuilder<Mask>& c);
};

}  // namespace engine

// The rest of the UI model: texts and buttons (they build on the classes above).
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_text.h"
