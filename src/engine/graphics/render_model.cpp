/*
 * Keeps the state behind world drawing and does the arithmetic that goes with it. Sorting layers
 * live in one process-wide list that only grows, and temporary render textures in one process-wide
 * pool, which relies on EndFrame being called once per frame to let idle ones go. Cameras convert
 * between world units and target pixels through a shared view size. Renderers hand out private
 * material copies by replacing the shared entry with the copy, so the list they draw from and the
 * copies stay in step.
 */
#include "engine/graphics/render_model.h"

#include <algorithm>
#include <mutex>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

ENGINE_DEFINE_TYPE(SortingLayer, "engine.SortingLayer")
ENGINE_DEFINE_TYPE(RenderTexture, "engine.RenderTexture")
ENGINE_DEFINE_TYPE(Camera, "engine.Camera")
ENGINE_DEFINE_TYPE(Renderer, "engine.Renderer")
ENGINE_DEFINE_TYPE(SpriteRenderer, "engine.SpriteRenderer")
ENGINE_DEFINE_TYPE(SpriteMask, "engine.SpriteMask")

namespace {

// Built on first use, so it is ready even for code that runs during static initialisation. Ids
// equal list positions, because entries are only ever appended.
std::vector<SortingLayer::Layer>& Layers() {
  static std::vector<SortingLayer::Layer> layers{{"Default", 0}, {"UI", 1}, {"Card", 2}};
  return layers;
}

}  // namespace

int SortingLayer::Add(const std::string& name) {
  // Looking the name up first makes repeated calls harmless: adding a new name to the three
  // starting layers gives 3, and adding it again gives 3 once more.
  int id = NameToID(name);
  if (id >= 0) return id;
  auto& layers = Layers();
  // Taken before the push, so the id is the position the new layer is about to get.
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
  // An unknown id sorts as layer 0. The recursion ends after one step because "Default" has id 0
  // and no layer is ever removed.
  return GetLayerValueFromID(0);
}

int SortingLayer::GetLayerValueFromName(const std::string& name) {
  int id = NameToID(name);
  // NameToID gives -1 for an unknown name, which is turned into the default layer here.
  return GetLayerValueFromID(id < 0 ? 0 : id);
}

// Returns a copy, so changing the result does not change the layers.
std::vector<SortingLayer::Layer> SortingLayer::layers() { return Layers(); }

void SortingLayer::Reflect(ClassBuilder<SortingLayer>& c) {
  c.StaticMethodFn("NameToID", [](std::string n) { return NameToID(n); });
  c.StaticMethodFn("IDToName", [](int id) { return IDToName(id); });
  c.StaticMethodFn("GetLayerValueFromName", [](std::string n) { return GetLayerValueFromName(n); });
  c.StaticMethodFn("GetLayerValueFromID", [](int id) { return GetLayerValueFromID(id); });
}

RenderTexture::RenderTexture(int width, int height, int depth_bits) : depth(depth_bits) {
  Resize(width, height);
}

void RenderTexture::Resize(int width, int height) {
  // Asking for the current size does nothing, so the pixels survive and calling this every frame
  // costs little.
  if (width == this->width() && height == this->height()) return;
  // No engine pixels until read back: the GPU copy is the texture.
  SetSize(width, height);
}

namespace {

// The pool holds its own reference to each texture, so one that is never released stays alive for
// good. The two flags differ: in_use ends at release, used_this_frame at EndFrame.
struct TemporaryPool {
  struct Entry {
    std::shared_ptr<RenderTexture> texture;
    bool in_use = false;
    bool used_this_frame = false;
  };
  std::mutex lock;  // textures are main-thread objects; the lock only guards the list
  std::vector<Entry> entries;
};

TemporaryPool& Pool() {
  static TemporaryPool pool;
  return pool;
}

}  // namespace

// Hands out a free pooled texture or makes a new one. Sizes from 1 to 16384 a side are accepted,
// and the check comes before the lock is taken.
std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth_bits) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384)
    throw BindError("RenderTexture.GetTemporary: no texture of " + std::to_string(width) + "x" +
                    std::to_string(height) + " pixels");
  TemporaryPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  // Size and depth must match exactly; a larger free texture is not used. The pool does not clear
  // a reused texture, so a pass should not count on its contents.
  for (auto& e : pool.entries)
    if (!e.in_use && e.texture->width() == width && e.texture->height() == height &&
        e.texture->depth == depth_bits) {
      e.in_use = e.used_this_frame = true;
      return e.texture;
    }
  auto t = std::make_shared<RenderTexture>(width, height, depth_bits);
  t->set_name("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
  // Enters the pool already marked as in use and as used this frame.
  pool.entries.push_back({t, true, true});
  return t;
}

// Only marks the entry free; the texture can be handed out again within the same frame. A null
// pointer or a texture from outside the pool matches no entry and is ignored.
void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
  TemporaryPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  for (auto& e : pool.entries)
    if (e.texture == texture) e.in_use = false;
}

void RenderTexture::EndFrame() {
  TemporaryPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  // Must come before the flags are reset, or every free texture would go at once. One released in
  // frame 1 survives that frame's end, and goes at the end of frame 2 if nobody took it. Someone
  // still holding a pointer keeps the texture itself alive.
  std::erase_if(pool.entries, [](const TemporaryPool::Entry& e) { return !e.in_use && !e.used_this_frame; });
  for (auto& e : pool.entries) e.used_this_frame = false;
}

size_t RenderTexture::temporaryCount() {
  TemporaryPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.entries.size();
}

void RenderTexture::Reflect(ClassBuilder<RenderTexture>& c) {
  c.Field("depth", &RenderTexture::depth);
  c.MethodFn("Resize", [](RenderTexture& t, int w, int h) {
    // The C++ Resize does not check its range, so script values are checked here.
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
      throw BindError("RenderTexture.Resize: no texture of " + std::to_string(w) + "x" + std::to_string(h));
    t.Resize(w, h);
  });
  // Makes a texture outside the pool: it lives as long as someone holds it, and EndFrame does not
  // touch it.
  c.StaticMethodFn("New", [](int w, int h, int depth_bits) {
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
      throw BindError("RenderTexture.New: no texture of " + std::to_string(w) + "x" + std::to_string(h));
    return std::make_shared<RenderTexture>(w, h, depth_bits);
  });
  c.StaticMethodFn("GetTemporary",
                   [](int w, int h, int depth_bits) { return GetTemporary(w, h, depth_bits); });
  c.StaticMethodFn("ReleaseTemporary", [](std::shared_ptr<RenderTexture> t) { ReleaseTemporary(t); });
}

// The height is fixed by orthographicSize and the width follows the viewport's shape in pixels.
// Size 5 on a full 1920x1080 target gives 10 high and about 17.78 wide. A viewport without height
// gets width 0 instead of a division by zero.
Vector2 Camera::ViewportSize(Vector2 target) const {
  float h = orthographicSize * 2;
  float vw = target.x * rect.width, vh = target.y * rect.height;
  return {vh > 0 ? h * vw / vh : 0, h};
}

// Scales the offset from the camera and adds it to the viewport's centre. With the view above and
// the camera at the origin, a unit is 108 pixels, so world x = 1 lands at 960 + 108 = 1068. Only
// the camera's position counts, not its rotation, and depth is ignored.
Vector2 Camera::WorldToScreenPoint(Vector3 world, Vector2 target) const {
  Vector3 cam = transform()->position();
  Vector2 view = ViewportSize(target);
  float vw = target.x * rect.width, vh = target.y * rect.height;
  float sx = view.x > 0 ? vw / view.x : 0, sy = view.y > 0 ? vh / view.y : 0;
  return {target.x * rect.x + vw / 2 + (world.x - cam.x) * sx,
          target.y * rect.y + vh / 2 + (world.y - cam.y) * sy};
}

// The inverse of WorldToScreenPoint for a viewport with an area: pixel (1068, 540) gives (1, 0)
// again. The result's z is 0 whatever the camera's z is.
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

// Changes the first slot only. own_ keeps its old copy, and that mismatch makes the next
// material() call clone the new one.
void Renderer::set_sharedMaterial(std::shared_ptr<Material> m) {
  if (sharedMaterials.empty())
    sharedMaterials.push_back(std::move(m));
  else
    sharedMaterials[0] = std::move(m);
}

// Returns the private material for slot i, which must be below the size of sharedMaterials. A slot
// is private when own_ and sharedMaterials hold the same pointer; otherwise it is cloned, or given
// a default material if it is null.
std::shared_ptr<Material> Renderer::Own(size_t i) {
  if (own_.size() < sharedMaterials.size()) own_.resize(sharedMaterials.size());
  std::shared_ptr<Material>& shared = sharedMaterials[i];
  if (!own_[i] || own_[i] != shared) {
    own_[i] = shared ? shared->Clone() : std::make_shared<Material>("Sprites/Default");
    // Has to run before the slot is overwritten, as the name comes from the original material.
    if (shared) own_[i]->set_name(shared->name() + " (Instance)");
    // `shared` is a reference into the list, so this puts the copy where drawing reads it. Other
    // renderers keep the original.
    shared = own_[i];
  }
  return own_[i];
}

std::shared_ptr<Material> Renderer::material() {
  // Own needs an existing slot; the null one added here then receives the default material.
  if (sharedMaterials.empty()) sharedMaterials.push_back(nullptr);
  return Own(0);
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
  // Own writes each copy back into sharedMaterials, which is why that list can be returned.
  for (size_t i = 0; i < sharedMaterials.size(); ++i) Own(i);
  return sharedMaterials;
}

// Storing the same pointer on both sides makes the material count as private already, so
// material() returns it without cloning. After a null, material() makes a default one.
void Renderer::set_material(std::shared_ptr<Material> m) {
  set_sharedMaterial(m);
  if (own_.empty()) own_.resize(1);
  own_[0] = std::move(m);
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const {
  // Cleared first, so with no block set the caller gets an empty one and not values left from an
  // earlier renderer.
  out.Clear();
  if (block_) static_cast<PropertySheet&>(out) = *block_;
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock* block) {
  if (!block || block->isEmpty()) {
    // An empty block is treated like null, so propertyBlock() is non-null only after a block with
    // values was set.
    block_.reset();
    return;
  }
  if (!block_) block_ = std::make_unique<MaterialPropertyBlock>();
  // Only the PropertySheet part is copied, so later changes to the caller's block have no effect
  // until it is set again.
  static_cast<PropertySheet&>(*block_) = *block;
}

void Renderer::Reflect(ClassBuilder<Renderer>& c) {
  c.Field("sortingLayerName", &Renderer::sortingLayerName);
  c.Property(
      "sortingLayerID", [](Renderer& r) { return r.sortingLayerID(); },
      [](Renderer& r, int id) { r.sortingLayerName = SortingLayer::IDToName(id); });
  c.Field("sortingOrder", &Renderer::sortingOrder);
  c.Property(
      "sharedMaterial", [](Renderer& r) { return r.sharedMaterial(); },
      [](Renderer& r, std::shared_ptr<Material> m) { r.set_sharedMaterial(std::move(m)); });
  c.Property(
      "material", [](Renderer& r) { return r.material(); },
      [](Renderer& r, std::shared_ptr<Material> m) { r.set_material(std::move(m)); });
  c.MethodFn("GetPropertyBlock", [](Renderer& r, std::shared_ptr<MaterialPropertyBlock> b) {
    if (b) r.GetPropertyBlock(*b);
  });
  c.MethodFn("SetPropertyBlock",
             [](Renderer& r, std::shared_ptr<MaterialPropertyBlock> b) { r.SetPropertyBlock(b.get()); });
  // Scripts index the lists from 0, as the game's code does.
  c.MethodFn("GetSharedMaterial", [](Renderer& r, int i) {
    return i >= 0 && size_t(i) < r.sharedMaterials.size() ? r.sharedMaterials[size_t(i)] : nullptr;
  });
  c.MethodFn("SetSharedMaterial", [](Renderer& r, int i, std::shared_ptr<Material> m) {
    if (i < 0 || i > 64) throw BindError("SetSharedMaterial: index " + std::to_string(i) + " out of range");
    // Grows the list with null slots up to the index: setting index 2 on a list of one leaves slot
    // 1 null.
    if (r.sharedMaterials.size() <= size_t(i)) r.sharedMaterials.resize(size_t(i) + 1);
    r.sharedMaterials[size_t(i)] = std::move(m);
  });
  c.MethodFn("GetMaterial", [](Renderer& r, int i) {
    // Makes private copies for every slot, not just the one asked for, and does so even when the
    // index is out of range.
    const auto& all = r.materials();
    return i >= 0 && size_t(i) < all.size() ? all[size_t(i)] : nullptr;
  });
  c.Property("materialCount", [](Renderer& r) { return static_cast<int>(r.sharedMaterials.size()); });
}

Rect SpriteRenderer::LocalBounds() const {
  // Sliced sprites are centred on the origin and use `size` alone, so neither the sprite nor its
  // pivot matters.
  if (drawMode == SpriteDrawMode::Sliced) return {-size.x / 2, -size.y / 2, size.x, size.y};
  if (!sprite || sprite->pixelsPerUnit <= 0) return {};
  float w = sprite->rect.width / sprite->pixelsPerUnit, h = sprite->rect.height / sprite->pixelsPerUnit;
  // The pivot is a fraction of the size and sits at the origin. A 200x100 pixel sprite at 100
  // pixels per unit with pivot (0.5, 0) covers x from -1 to 1 and y from 0 to 1.
  return {-sprite->pivot.x * w, -sprite->pivot.y * h, w, h};
}

void SpriteRenderer::Reflect(ClassBuilder<SpriteRenderer>& c) {
  c.Field("sprite", &SpriteRenderer::sprite);
  c.Field("color", &SpriteRenderer::color);
  c.Field("flipX", &SpriteRenderer::flipX);
  c.Field("flipY", &SpriteRenderer::flipY);
  c.Field("drawMode", &SpriteRenderer::drawMode);
  c.Field("size", &SpriteRenderer::size);
  c.Field("maskInteraction", &SpriteRenderer::maskInteraction);
}

void SpriteMask::Reflect(ClassBuilder<SpriteMask>& c) {
  c.Field("alphaCutoff", &SpriteMask::alphaCutoff);
  c.Field("isCustomRangeActive", &SpriteMask::isCustomRangeActive);
  // The range bounds hold layer ids, unlike a renderer's own layer, which is held by name.
  c.Field("frontSortingLayerID", &SpriteMask::frontSortingLayerID);
  c.Field("frontSortingOrder", &SpriteMask::frontSortingOrder);
  c.Field("backSortingLayerID", &SpriteMask::backSortingLayerID);
  c.Field("backSortingOrder", &SpriteMask::backSortingOrder);
}

}  // namespace engine
