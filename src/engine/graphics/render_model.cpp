#include "engine/graphics/render_model.h"

#include <algorithm>
#include <mutex>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

ENGINE_DEFINE_TYPE(SortingLayer, "engine.SortingLayer")
ENGINE_DEFINE_TYPE(RenderTexture, "engine.RenderTexture")
ENGINE_DEFINE_TYPE(Camera, "engine.Camera")
ENGINE_DEFINE_TYPE(SpriteRenderer, "engine.SpriteRenderer")

namespace {

std::vector<SortingLayer::Layer>& Layers() {
  static std::vector<SortingLayer::Layer> layers{{"Default", 0}, {"UI", 1}, {"Card", 2}};
  return layers;
}

}  // namespace

int SortingLayer::Add(const std::string& name) {
  int id = NameToID(name);
  if (id >= 0) return id;
  auto& layers = Layers();
  id = static_cast<int>(layers.size());
  layers.push_back({name, id});
  return id;
}

int SortingLayer::NameToID(const std::string& name) {
  for (const auto& l : Layers())
    if (l.name == name) return l.id;
  return -1;
}

std::string SortingLayer::IDToName(int id) {
  for (const auto& l : Layers())
    if (l.id == id) return l.name;
  return "";
}

int SortingLayer::GetLayerValueFromID(int id) {
  const auto& layers = Layers();
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].id == id) return static_cast<int>(i);
  return GetLayerValueFromID(0);
}

int SortingLayer::GetLayerValueFromName(const std::string& name) {
  int id = NameToID(name);
  return GetLayerValueFromID(id < 0 ? 0 : id);
}

std::vector<SortingLayer::Layer> SortingLayer::layers() { return Layers(); }

void SortingLayer::Reflect(ClassBuilder<SortingLayer>& c) {
  c.StaticMethodFn("NameToID", [](std::string n) { return NameToID(n); });
  c.StaticMethodFn("IDToName", [](int id) { return IDToName(id); });
  c.StaticMethodFn("GetLayerValueFromName", [](std::string n) { return GetLayerValueFromName(n); });
  c.StaticMethodFn("GetLayerValueFromID", [](int id) { return GetLayerValueFromID(id); });
}

void RenderTexture::Reflect(ClassBuilder<RenderTexture>& c) {}

Vector2 Camera::ViewportSize(Vector2 target) const {
  float h = orthographicSize * 2;
  float vw = target.x * rect.width, vh = target.y * rect.height;
  return {vh > 0 ? h * vw / vh : 0, h};
}

Vector2 Camera::WorldToScreenPoint(Vector3 world, Vector2 target) const {
  Vector3 cam = transform()->position();
  Vector2 view = ViewportSize(target);
  float vw = target.x * rect.width, vh = target.y * rect.height;
  float sx = view.x > 0 ? vw / view.x : 0, sy = view.y > 0 ? vh / view.y : 0;
  return {target.x * rect.x + vw / 2 + (world.x - cam.x) * sx,
          target.y * rect.y + vh / 2 + (world.y - cam.y) * sy};
}

Vector3 Camera::ScreenToWorldPoint(Vector2 screen, Vector2 target) const {
  Vector3 cam = transform()->position();
  Vector2 view = ViewportSize(target);
  float vw = target.x * rect.width, vh = target.y * rect.height;
  float ux = vw > 0 ? view.x / vw : 0, uy = vh > 0 ? view.y / vh : 0;
  return {cam.x + (screen.x - target.x * rect.x - vw / 2) * ux,
          cam.y + (screen.y - target.y * rect.y - vh / 2) * uy, 0};
}

void Camera::Reflect(ClassBuilder<Camera>& c) {
  c.Field("orthographicSize", &Camera::orthographicSize);
  c.Field("orthographic", &Camera::orthographic);
  c.Field("depth", &Camera::depth);
  c.Field("backgroundColor", &Camera::backgroundColor);
  c.Field("clearFlags", &Camera::clearFlags);
  c.Field("cullingMask", &Camera::cullingMask);
  c.Field("targetTexture", &Camera::targetTexture);
}

std::shared_ptr<Material> SpriteRenderer::material() {
  if (!own_material_)
    own_material_ = sharedMaterial ? sharedMaterial->Clone() : std::make_shared<Material>("Sprites/Default");
  sharedMaterial = own_material_;
  return own_material_;
}

void SpriteRenderer::GetPropertyBlock(MaterialPropertyBlock& out) const {
  out.Clear();
  if (block_) static_cast<PropertySheet&>(out) = *block_;
}

void SpriteRenderer::SetPropertyBlock(const MaterialPropertyBlock* block) {
  if (!block || block->isEmpty()) {
    block_.reset();
    return;
  }
  if (!block_) block_ = std::make_unique<MaterialPropertyBlock>();
  static_cast<PropertySheet&>(*block_) = *block;
}

Rect SpriteRenderer::LocalBounds() const {
  if (drawMode == SpriteDrawMode::Sliced) return {-size.x / 2, -size.y / 2, size.x, size.y};
  if (!sprite || sprite->pixelsPerUnit <= 0) return {};
  float w = sprite->rect.width / sprite->pixelsPerUnit, h = sprite->rect.height / sprite->pixelsPerUnit;
  return {-sprite->pivot.x * w, -sprite->pivot.y * h, w, h};
}

void SpriteRenderer::Reflect(ClassBuilder<SpriteRenderer>& c) {
  c.Field("sprite", &SpriteRenderer::sprite);
  c.Field("color", &SpriteRenderer::color);
  c.Field("flipX", &SpriteRenderer::flipX);
  c.Field("flipY", &SpriteRenderer::flipY);
  c.Field("sortingLayerName", &SpriteRenderer::sortingLayerName);
  c.Property(
      "sortingLayerID", [](SpriteRenderer& r) { return r.sortingLayerID(); },
      [](SpriteRenderer& r, int id) { r.sortingLayerName = SortingLayer::IDToName(id); });
  c.Field("sortingOrder", &SpriteRenderer::sortingOrder);
  c.Field("drawMode", &SpriteRenderer::drawMode);
  c.Field("size", &SpriteRenderer::size);
  c.Field("sharedMaterial", &SpriteRenderer::sharedMaterial);
  c.MethodFn("GetPropertyBlock", [](SpriteRenderer& r, std::shared_ptr<MaterialPropertyBlock> b) {
    if (b) r.GetPropertyBlock(*b);
  });
  c.MethodFn("SetPropertyBlock", [](SpriteRenderer& r, std::shared_ptr<MaterialPropertyBlock> b) {
    r.SetPropertyBlock(b.get());
  });
  c.Property(
      "material", [](SpriteRenderer& r) { return r.material(); },
      [](SpriteRenderer& r, std::shared_ptr<Material> m) {
        r.own_material_ = m;
        r.sharedMaterial = m;
      });
}

}  // namespace engine
