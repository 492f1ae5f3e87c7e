/*
 * Places UI rectangles relative to their parents, fits canvases to the screen and reads sprite
 * opacity under a point. A RectTransform's size derives from its parent's rectangle, its anchors
 * and its size delta, and is cached until the shared size-change count moves; its place is written
 * into the ordinary Transform. Canvas::FitToScreen gives a screen canvas its size and scale, which
 * the rectangles below build on. Images map a local point back through the same stretching,
 * slicing or tiling they are drawn with. The Reflect functions expose these types by name.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

ENGINE_DEFINE_TYPE(RectTransform, "engine.RectTransform")
ENGINE_DEFINE_TYPE(Canvas, "engine.Canvas")
ENGINE_DEFINE_TYPE(CanvasScaler, "engine.CanvasScaler")
ENGINE_DEFINE_TYPE(CanvasGroup, "engine.CanvasGroup")
ENGINE_DEFINE_TYPE(Graphic, "engine.Graphic")
ENGINE_DEFINE_TYPE(Image, "engine.Image")
ENGINE_DEFINE_TYPE(RawImage, "engine.RawImage")
ENGINE_DEFINE_TYPE(RectMask2D, "engine.RectMask2D")
ENGINE_DEFINE_TYPE(Mask, "engine.Mask")

namespace {

Rect ParentRectOf(const RectTransform& rt) {
  RectTransform* p = rt.parentRect();
  return p ? p->rect() : Rect{};
}

// Where a point `d` units into an axis of `size` units falls in the sprite's `px` pixels along it:
// stretched, or through borders of `lo` and `hi` pixels drawn at `ppu` pixels a unit (shrunk
// evenly when the rectangle is smaller than both), as the sliced geometry draws them.
float SlicedSpriteCoord(float d, float size, float px, float lo, float hi, float ppu) {
  // Borders are compared in canvas units. With size 10, borders of 10 pixels each and ppu 1, both
  // shrink to 5 units, so d = 2.5 still maps to pixel 5 of the full border.
  float lo_u = lo / ppu, hi_u = hi / ppu;
  if (lo_u + hi_u > size && lo_u + hi_u > 0) {
    float k = size / (lo_u + hi_u);
    lo_u *= k, hi_u *= k;
  }
  if (d < lo_u) return lo_u > 0 ? d / lo_u * lo : 0;
  if (d > size - hi_u) return hi_u > 0 ? px - (size - d) / hi_u * hi : px;
  // The middle stretches over what the borders leave: size 100, px 30, borders 10 and ppu 1 put d
  // = 50 at 10 + 40 / 80 * 10 = 15. With no middle left, the result is the inner edge of the low
  // border.
  float middle = size - lo_u - hi_u;
  return middle > 0 ? lo + (d - lo_u) / middle * (px - lo - hi) : lo;
}

}  // namespace

RectTransform* RectTransform::parentRect() const {
  Transform* p = transform()->parent();
  return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}

// The rectangle is relative to the pivot, which is the local origin. A parent 200 wide, anchors 0
// and 1, size delta -20 and pivot 0.5 give a width of 180 starting at x = -90. The cached value
// depends on every ancestor's size, which is why it is checked against the global count and not
// against this object's own fields.
Rect RectTransform::rect() const {
  if (rect_changes_ == SizeChanges()) return rect_;
  Rect parent = ParentRectOf(*this);
  float w = parent.width * (anchor_max_.x - anchor_min_.x) + size_delta_.x;
  float h = parent.height * (anchor_max_.y - anchor_min_.y) + size_delta_.y;
  rect_ = {-pivot_.x * w, -pivot_.y * h, w, h};
  rect_changes_ = SizeChanges();
  return rect_;
}

// Distance of the low corner from the low anchors; offsetMax is the same for the high corner.
// Position 10, size delta 100 and pivot 0.5 give -40 and 60.
Vector2 RectTransform::offsetMin() const {
  return {anchored_position_.x - size_delta_.x * pivot_.x, anchored_position_.y - size_delta_.y * pivot_.y};
}

Vector2 RectTransform::offsetMax() const {
  return {anchored_position_.x + size_delta_.x * (1 - pivot_.x),
          anchored_position_.y + size_delta_.y * (1 - pivot_.y)};
}

// Moves one corner and keeps the other, so both size and position must change. From offsets -40
// and 60, setting the minimum to -20 gives size 80 and position 20, and the maximum stays 60.
void RectTransform::set_offsetMin(Vector2 v) {
  Vector2 max = offsetMax();
  Vector2 size{max.x - v.x, max.y - v.y};
  SetSizeAndPosition(size, {v.x + size.x * pivot_.x, v.y + size.y * pivot_.y});
}

void RectTransform::set_offsetMax(Vector2 v) {
  Vector2 min = offsetMin();
  Vector2 size{v.x - min.x, v.y - min.y};
  SetSizeAndPosition(size, {min.x + size.x * pivot_.x, min.y + size.y * pivot_.y});
}

// Solves rect()'s size formula for the size delta: under a parent 200 wide with anchors 0 and 0.5,
// a size of 150 needs a delta of 50. An axis other than 0 means vertical. The pivot stays where it
// is, so the edges move around it.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Rect parent = ParentRectOf(*this);
  Vector2 d = size_delta_;
  if (axis == 0)
    d.x = size - parent.width * (anchor_max_.x - anchor_min_.x);
  else
    d.y = size - parent.height * (anchor_max_.y - anchor_min_.y);
  SetSizeAndPosition(d, anchored_position_);
}

// The comparisons must come before the fields are overwritten. A move alone takes the lighter
// notice, leaving cached sizes valid.
void RectTransform::SetSizeAndPosition(Vector2 size_delta, Vector2 anchored_position) {
  // A changed size is a scene change: remembered rectangles and layouts depend on it.
  if (!(size_delta_ == size_delta))
    SizeChanged();
  else if (!(anchored_position_ == anchored_position))
    MarkSceneMoved();
  size_delta_ = size_delta;
  anchored_position_ = anchored_position;
  Apply();
}

void RectTransform::Apply() {
  RectTransform* p = parentRect();
  if (!p) return;  // a root's place is its canvas's business
  // The anchor reference point lies between the two anchors at the pivot's share. Adding pr.x
  // turns a distance from the parent's low corner into the parent's local units, whose origin is
  // its pivot: a parent 200 wide with a centred pivot and a reference of 0.5 gives -100 + 100,
  // plus the anchored position. Local z is kept.
  Rect pr = p->rect();
  float ax = anchor_min_.x + (anchor_max_.x - anchor_min_.x) * pivot_.x;
  float ay = anchor_min_.y + (anchor_max_.y - anchor_min_.y) * pivot_.y;
  Vector3 pos = transform()->localPosition();
  pos.x = pr.x + pr.width * ax + anchored_position_.x;
  pos.y = pr.y + pr.height * ay + anchored_position_.y;
  transform()->set_localPosition(pos);
}

// Corners run bottom-left, top-left, top-right, bottom-right. Each is transformed on its own, so
// rotation and scale are included.
void RectTransform::GetWorldCorners(Vector3 out[4]) const {
  Rect r = rect();
  const Transform* t = transform();
  out[0] = t->TransformPoint({r.x, r.y, 0});
  out[1] = t->TransformPoint({r.x, r.y + r.height, 0});
  out[2] = t->TransformPoint({r.x + r.width, r.y + r.height, 0});
  out[3] = t->TransformPoint({r.x + r.width, r.y, 0});
}

// Testing in local units keeps the check right for rotated and scaled elements. Edges count as
// inside and local z is ignored.
bool RectTransform::ContainsWorldPoint(Vector3 world) const {
  Vector3 local = transform()->InverseTransformPoint(world);
  Rect r = rect();
  return local.x >= r.x && local.x <= r.x + r.width && local.y >= r.y && local.y <= r.y + r.height;
}

void RectTransform::Reflect(ClassBuilder<RectTransform>& c) {
  c.Property("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin);
  c.Property("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax);
  c.Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot);
  c.Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::set_anchoredPosition);
  c.Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta);
  c.Property("offsetMin", &RectTransform::offsetMin, &RectTransform::set_offsetMin);
  c.Property("offsetMax", &RectTransform::offsetMax, &RectTransform::set_offsetMax);
  // Has no setter: scripts resize through the size delta, the offsets or
  // SetSizeWithCurrentAnchors.
  c.Property("size", &RectTransform::size);
  c.Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors);
}

bool Canvas::isRootCanvas() const {
  for (Transform* p = transform()->parent(); p; p = p->parent())
    if (p->gameObject()->GetComponent<Canvas>()) return false;
  return true;
}

// Walks all the way up and keeps the last canvas found, so the outermost wins; a canvas with none
// above it returns itself.
Canvas* Canvas::rootCanvas() const {
  const Canvas* found = this;
  for (Transform* p = transform()->parent(); p; p = p->parent())
    if (auto* c = p->gameObject()->GetComponent<Canvas>()) found = c;
  return const_cast<Canvas*>(found);
}

// Picks the nearest canvas, starting with this one, that overrides sorting, or else the root. The
// last return serves a canvas that is itself the root.
Canvas* Canvas::sortingCanvas() const {
  if (overrideSorting) return const_cast<Canvas*>(this);
  for (Transform* p = transform()->parent(); p; p = p->parent())
    if (auto* c = p->gameObject()->GetComponent<Canvas>(); c && (c->overrideSorting || c->isRootCanvas()))
      return c;
  return const_cast<Canvas*>(this);
}

// A world-space canvas keeps its own transform and size. Otherwise the scale must be settled
// first, since both the rectangle's size and the transform's scale are computed from it.
void Canvas::FitToScreen(Vector2 pixels) {
  if (renderMode == RenderMode::WorldSpace) {
    scale_factor_ = 1;
    return;
  }
  auto* scaler = GetComponent<CanvasScaler>();
  scale_factor_ = scaler ? scaler->ScaleFor(pixels) : 1;
  bool fixed = fixedSize.x > 0 && fixedSize.y > 0 && pixels.y > 0;
  // A fixed size overrides the scaler and fits by height alone: 1080 pixels over a fixed height of
  // 540 give a scale of 2, whatever the width.
  if (fixed) scale_factor_ = pixels.y / fixedSize.y;
  // Written as a negated test so that NaN also falls back to 1, not just zero and negative scales;
  // the sizes below divide by it.
  if (!(scale_factor_ > 0)) scale_factor_ = 1;
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) rt = gameObject()->AddComponent<RectTransform>();
  // Equal anchors make the size delta the whole size, and the centred pivot lets the canvas be
  // placed by its middle.
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_pivot({0.5f, 0.5f});
  rt->set_sizeDelta(fixed ? fixedSize : Vector2{pixels.x / scale_factor_, pixels.y / scale_factor_});
  Transform* t = transform();
  Camera* cam = worldCamera.get();
  if (renderMode == RenderMode::ScreenSpaceCamera && cam) {
    // Cover the camera's view: one canvas unit is one scaled pixel of the camera's target.
    float units_per_pixel = pixels.y > 0 ? cam->orthographicSize * 2 / pixels.y : 1;
    // The orthographic size is half the view's height. With size 5, 1000 pixels and scale factor
    // 2, a unit per pixel is 0.01 and the scale 0.02, so the canvas's 500 units span 10 world
    // units, the full view height.
    Vector3 cp = cam->transform()->position();
    t->set_position({cp.x, cp.y, cp.z + planeDistance});
    float s = units_per_pixel * scale_factor_;
    t->set_localScale({s, s, s});
  } else {
    // World units equal screen pixels here, which lets an overlay canvas use screen points as
    // world points. A camera canvas with no camera set is placed this way too.
    t->set_position({pixels.x / 2, pixels.y / 2, 0});
    t->set_localScale({scale_factor_, scale_factor_, scale_factor_});
  }
  t->set_localRotation({});
}

void Canvas::Reflect(ClassBuilder<Canvas>& c) {
  c.Field("renderMode", &Canvas::renderMode);
  c.Field("worldCamera", &Canvas::worldCamera);
  c.Field("planeDistance", &Canvas::planeDistance);
  c.Field("overrideSorting", &Canvas::overrideSorting);
  c.Field("sortingOrder", &Canvas::sortingOrder);
  c.Field("sortingLayerName", &Canvas::sortingLayerName);
  // Only the layer's name is stored, so setting an ID looks up its name first.
  c.Property(
      "sortingLayerID", [](Canvas& cv) { return cv.sortingLayerID(); },
      [](Canvas& cv, int id) { cv.sortingLayerName = SortingLayer::IDToName(id); });
  c.Property("isRootCanvas", &Canvas::isRootCanvas);
  c.Property("scaleFactor", &Canvas::scaleFactor);
  c.Property("rootCanvas", &Canvas::rootCanvas);
}

// Blends the width and height ratios by their logarithms, so doubling and halving cancel out: 2000
// x 500 on a 1000 x 1000 reference with a match of 0.5 gives 1, where a plain average would give
// 1.25. A match of 0 follows the width, 1 the height. Sizes of zero or less give 1, as their
// logarithm is unusable.
float CanvasScaler::ScaleFor(Vector2 pixels) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || pixels.x <= 0 || pixels.y <= 0) return 1;
  float lw = std::log2(pixels.x / referenceResolution.x), lh = std::log2(pixels.y / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(lw + (lh - lw) * m);
}

void CanvasScaler::Reflect(ClassBuilder<CanvasScaler>& c) {
  c.Field("uiScaleMode", &CanvasScaler::uiScaleMode);
  c.Field("scaleFactor", &CanvasScaler::scaleFactor);
  c.Field("referenceResolution", &CanvasScaler::referenceResolution);
  c.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

void CanvasGroup::Reflect(ClassBuilder<CanvasGroup>& c) {
  c.Field("alpha", &CanvasGroup::alpha);
  c.Field("interactable", &CanvasGroup::interactable);
  c.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  c.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

// Starts at the graphic's own object, so a canvas beside it counts before those above.
Canvas* Graphic::canvas() const {
  for (Transform* t = transform(); t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>()) return c;
  return nullptr;
}

void Graphic::Reflect(ClassBuilder<Graphic>& c) {
  c.Field("color", &Graphic::color);
  c.Field("raycastTarget", &Graphic::raycastTarget);
  c.Field("material", &Graphic::material);
  c.Property("rectTransform", &Graphic::rectTransform);
  c.Property("canvas", &Graphic::canvas);
}

// Sprite pixels per canvas unit, relative to a reference of 100: a sprite at 200 gives 2, so 100
// of its pixels cover 50 units. The result is always positive, which callers rely on when dividing
// by it.
float Image::pixelsPerUnit() const {
  constexpr float kReferencePixelsPerUnit = 100;
  if (!sprite || !(sprite->pixelsPerUnit > 0)) return 1;
  return sprite->pixelsPerUnit / kReferencePixelsPerUnit;
}

void Image::SetNativeSize() {
  auto* rt = rectTransform();
  if (!sprite || !rt) return;
  float ppu = pixelsPerUnit();
  // The anchors are brought together first; while they are apart, the size delta would be added to
  // a share of the parent's size.
  rt->set_anchorMax(rt->anchorMin());
  rt->set_sizeDelta({sprite->rect.width / ppu, sprite->rect.height / ppu});
}

// Without a sprite, a rectangle or enough pixel data the answer is 1, so the image counts as
// opaque; a point outside the drawn area gives 0.
float Image::SpriteAlphaAt(Vector2 local) const {
  auto* rt = rectTransform();
  if (!sprite || !rt) return 1;
  const Texture2D* tex = sprite->texture.get();
  const Rect& sr = sprite->rect;
  if (!tex || tex->pixels().size() < static_cast<size_t>(tex->width()) * tex->height() * 4 || sr.width <= 0 ||
      sr.height <= 0)
    return 1;
  Rect r = rt->rect();
  // A sliced image whose sprite has no borders is treated as a plain stretched one, so
  // preserveAspect applies to it as well.
  bool sliced = type == ImageType::Sliced && (sprite->border[0] > 0 || sprite->border[1] > 0 ||
                                              sprite->border[2] > 0 || sprite->border[3] > 0);
  // Shrinks the rectangle to the centred area the sprite fills: a square sprite in 200 x 100
  // covers 100 x 100, starting 50 units in. Points in the bars beside it then fail the bounds test
  // below.
  if (!sliced && type != ImageType::Tiled && preserveAspect && r.width > 0 && r.height > 0) {
    float sprite_aspect = sr.width / sr.height, rect_aspect = r.width / r.height;
    if (sprite_aspect > rect_aspect) {
      float h = r.width / sprite_aspect;
      r.y += (r.height - h) * 0.5f, r.height = h;
    } else {
      float w = r.height * sprite_aspect;
      r.x += (r.width - w) * 0.5f, r.width = w;
    }
  }
  float dx = local.x - r.x, dy = local.y - r.y;
  // Also rejects empty rectangles, which keeps the divisions below from dividing by zero.
  if (dx < 0 || dy < 0 || dx > r.width || dy > r.height || r.width <= 0 || r.height <= 0) return 0;
  const float ppu = pixelsPerUnit();
  float sx, sy;  // pixels into the sprite, y up
  if (sliced) {
    sx = SlicedSpriteCoord(dx, r.width, sr.width, sprite->border[0], sprite->border[2], ppu);
    sy = SlicedSpriteCoord(dy, r.height, sr.height, sprite->border[1], sprite->border[3], ppu);
  } else if (type == ImageType::Tiled) {
    // Tiles repeat from the bottom-left corner: at ppu 1, a sprite 32 pixels wide and dx = 70 land
    // on pixel 6.
    sx = std::fmod(dx * ppu, sr.width);
    sy = std::fmod(dy * ppu, sr.height);
  } else {
    sx = dx / r.width * sr.width;
    sy = dy / r.height * sr.height;
  }
  // Texture rows are stored top first; sprite rectangles count up from the bottom.
  int tx = std::clamp(static_cast<int>(std::floor(sr.x + sx)), 0, tex->width() - 1);
  // A point on the far edge maps one pixel past the sprite, so the clamp keeps the index inside
  // the texture.
  int ty = std::clamp(static_cast<int>(std::floor(sr.y + sy)), 0, tex->height() - 1);
  // Four bytes a pixel with alpha last. In a texture 64 high, ty = 0 reads stored row 63.
  size_t at = (static_cast<size_t>(tex->height() - 1 - ty) * tex->width() + tx) * 4 + 3;
  return tex->pixels()[at] / 255.0f;
}

void Image::Reflect(ClassBuilder<Image>& c) {
  c.Field("sprite", &Image::sprite);
  // A second name for the same field: setting either one changes both.
  c.Field("overrideSprite", &Image::sprite);
  c.Field("type", &Image::type);
  c.Field("preserveAspect", &Image::preserveAspect);
  c.Field("fillCenter", &Image::fillCenter);
  c.Field("fillMethod", &Image::fillMethod);
  c.Field("fillAmount", &Image::fillAmount);
  c.Field("fillClockwise", &Image::fillClockwise);
  c.Field("fillOrigin", &Image::fillOrigin);
  c.Property("pixelsPerUnit", &Image::pixelsPerUnit);
  c.Method("SetNativeSize", &Image::SetNativeSize);
}

void RawImage::Reflect(ClassBuilder<RawImage>& c) {
  c.Field("texture", &RawImage::texture);
  // Replaces all four parts of the UV rectangle in one call.
  c.MethodFn("SetUVRect", [](RawImage& r, float x, float y, float w, float h) { r.uvRect = {x, y, w, h}; });
}

void RectMask2D::Reflect(ClassBuilder<RectMask2D>& c) {}

void Mask::Reflect(ClassBuilder<Mask>& c) { c.Field("showMaskGraphic", &Mask::showMaskGraphic); }

}  // namespace engine
