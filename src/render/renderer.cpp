/*
 * Draws one frame of a scene through OpenGL by turning sprites, meshes, lines, trails, skeletons
 * and canvases into quads for a single batcher. Render walks the hierarchy once to gather cameras,
 * world renderers and canvases, then builds a sorted item list for each camera and emits it
 * between BeginTarget and EndTarget. The emit functions share state in Impl: the shader last
 * chosen, the forced stencil operation, scratch buffers and the last texture looked up. A canvas
 * whose inputs are unchanged is replayed from its record instead of being walked again. Impl is
 * also the graphics backend, so blits made by image effects use the same batcher once a camera's
 * quads are flushed.
 */
#include "render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton_renderer.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_text.h"
#include "render/canvas_digest.h"
#include "render/quads.h"

namespace render {
namespace {

using engine::Vector2;

// x' = a x + c y + tx, y' = b x + d y + ty
struct Affine {
  // The defaults are the identity, so Affine{} leaves positions as they are; Blit and the overlay
  // canvases use it that way.
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vector2 operator()(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // (p * l)(v) equals p(l(v)), so the parent stands on the left. With p scaling by 2 and moving x
  // by 10, and l moving x by 3, tx is 2 * 3 + 10 = 16: the point 0 goes to 3, then to 16.
  friend Affine operator*(const Affine& p, const Affine& l) {
    return {p.a * l.a + p.c * l.b, p.b * l.a + p.d * l.b,          p.a * l.c + p.c * l.d,
            p.b * l.c + p.d * l.d, p.a * l.tx + p.c * l.ty + p.tx, p.b * l.tx + p.d * l.ty + p.ty};
  }
  // Length of the transformed x axis; the y axis does not enter. A quarter turn with scale 2 has a
  // = 0 and b = 2, which still gives 2.
  float scale() const { return std::sqrt(a * a + b * b); }
};

// Rotates the scaled x and y axes in three dimensions and keeps their x and y parts, a flat
// projection along z. A sprite turned 60 degrees about y therefore draws at half its width. Depth
// is lost here and reaches the sort through Item::distance instead.
Affine LocalAffine(const engine::Transform& t) {
  engine::Quaternion q = t.localRotation();
  engine::Vector3 s = t.localScale(), p = t.localPosition();
  engine::Vector3 ex = q * engine::Vector3{s.x, 0, 0}, ey = q * engine::Vector3{0, s.y, 0};
  return {ex.x, ex.y, ey.x, ey.y, p.x, p.y};
}

// Multiplies each ancestor in on the left, up to the root. Collect gets the same product on its
// way down, but a canvas is drawn starting from the middle of the hierarchy and has to climb.
Affine WorldAffine(const engine::Transform& t) {
  Affine m = LocalAffine(t);
  for (const engine::Transform* p = t.parent(); p; p = p->parent()) m = LocalAffine(*p) * m;
  return m;
}

// Lies above kOpaqueQueueEnd, so items without a live material, and all canvases, are sorted by
// layer and order before queue.
constexpr int kDefaultQueue = 3000;

// A destroyed material draws as no material.
const engine::Material* Live(const engine::Material* m) { return m && !m->unloaded() ? m : nullptr; }

// Adding a half rounds to the nearest byte: 0.5 becomes 128. Values outside 0 to 1 are clamped
// first, because the cast would not keep them in range.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

// Left, bottom, right and top limits in target pixels, wide enough to cut nothing. RectMask2D
// regions narrow them in EmitNode.
constexpr float kNoClip[4] = {-1e9f, -1e9f, 1e9f, 1e9f};

struct Target {
  int width, height;
};

// The camera's view: world units to target pixels.
Affine ViewAffine(const engine::Camera& cam, Target t) {
  // orthographicSize is half the visible height: a viewport 1080 pixels high with size 5 gives
  // 1080 / 10 = 108 pixels per unit. A size of zero or less falls back to one pixel per unit,
  // which avoids dividing by zero.
  float vw = t.width * cam.rect.width, vh = t.height * cam.rect.height;
  float k = cam.orthographicSize > 0 ? vh / (2 * cam.orthographicSize) : 1;
  engine::Vector3 p = cam.transform()->position();
  // The offset puts the camera's position in the middle of its viewport. With a width of 1920, k =
  // 108 and the camera at x = 2, tx is 960 - 216 = 744, so world x = 2 lands on 216 + 744 = 960.
  return {k, 0, 0, k, t.width * cam.rect.x + vw / 2 - p.x * k, t.height * cam.rect.y + vh / 2 - p.y * k};
}

// One entry of a camera's draw list. Either `rend` or `canvas` is set, and Render tells them apart
// by testing `rend`. Items are built by position in braces, so a change in field order must be
// carried into each of those lists.
struct Item {
  int layer, order;
  int queue;  // the material's render queue
  // Collect stores the object's world z here; Render replaces it with the offset from the camera
  // in its per-camera copy.
  float distance;
  // Rises in hierarchy order and settles ties in the sort. The renderers that can draw several
  // passes also use seq + 1 as their batch owner.
  uint32_t seq;
  engine::Renderer* rend;  // a world renderer, or
  engine::Canvas* canvas;
  // Local to world units as Collect leaves it, local units to target pixels once Render has
  // applied the view. For a canvas it holds just the view, and EmitCanvas multiplies in the
  // canvas's own transform.
  Affine world;
  Affine view = {};       // world units to target pixels
  bool mask_end = false;  // where a sprite mask's custom range ends
};

// The bound itself counts as opaque, since DrawsBefore compares with <=.
constexpr int kOpaqueQueueEnd = 2500;

// Opaque queues first, by queue; then sorting layer and order, then queue, then distance.
bool DrawsBefore(const Item& x, const Item& y) {
  // Queue 2000 on layer 5 draws before queue 3000 on layer 0, because opaque items go ahead of
  // everything else. Between queues 3000 and 3100 the layer and order decide first, and the queue
  // matters only when both are equal.
  bool xo = x.queue <= kOpaqueQueueEnd, yo = y.queue <= kOpaqueQueueEnd;
  if (xo != yo) return xo;
  if (xo && x.queue != y.queue) return x.queue < y.queue;
  if (x.layer != y.layer) return x.layer < y.layer;
  if (x.order != y.order) return x.order < y.order;
  if (x.queue != y.queue) return x.queue < y.queue;
  if (x.distance != y.distance) return x.distance > y.distance;  // far first
  // Where one mask's range starts and another's ends at the same place, the start goes first.
  // EmitWorld then finds the new mask among the active ones and marks it again after clearing the
  // old.
  if (x.mask_end != y.mask_end) return y.mask_end;
  return x.seq < y.seq;
}

// Behind every item of a sorting layer and order, whatever their queue.
constexpr int kMaskBoundQueue = std::numeric_limits<int>::max();

// A custom-range mask starts behind everything at its back bound; false when the range is empty.
bool PlaceMaskRange(const engine::SpriteMask& mask, Item& it) {
  // Layers are compared by their sorting value, not by id, and the order counts only within one
  // layer. Back (0, 5) and front (1, 0) make a valid range; equal bounds make an empty one.
  int back = engine::SortingLayer::GetLayerValueFromID(mask.backSortingLayerID);
  int front = engine::SortingLayer::GetLayerValueFromID(mask.frontSortingLayerID);
  if (std::pair(front, mask.frontSortingOrder) <= std::pair(back, mask.backSortingOrder)) return false;
  it.layer = back;
  it.order = mask.backSortingOrder;
  // Placed after the ordinary items of its layer and order, so the back bound lies outside the
  // range. Render puts the end at the front bound with the same queue, so that bound lies inside:
  // a range from order 0 to 5 on one layer covers orders 1 to 5 of the non-opaque items.
  it.queue = kMaskBoundQueue;
  return true;
}

}  // namespace

// Holds the frame's lists and buffers and does the emitting. It works on the owner's batcher,
// caches and statistics through `r`, and the owner installs it as the graphics backend for as long
// as it lives.
struct Renderer::Impl : engine::Graphics::Backend {
  // The owner is still being constructed when this reference is bound, so member initialisers here
  // must not read through it.
  Renderer& r;
  explicit Impl(Renderer& owner) : r(owner) {}

  // Where a blit with no destination goes: the camera whose effects run, else the screen.
  struct Final {
    // Zero means that no camera's effects are running, and Blit then falls back to the screen.
    GLuint fbo = 0;
    Target target{0, 0};
  } effect_final;
  std::shared_ptr<engine::Shader> blit_copy = engine::Shader::Find("Hidden/BlitCopy");

  // Covers the whole destination with one quad and opens and flushes a target of its own. Render
  // therefore runs effects only after EndTarget has sent the camera's quads.
  void Blit(const std::shared_ptr<engine::Texture2D>& src, const std::shared_ptr<engine::RenderTexture>& dest,
            const engine::Material* material, int pass) override {
    Final to = effect_final.fbo ? effect_final
                                : Final{r.screen_.framebuffer(), {r.screen_.width(), r.screen_.height()}};
    if (dest) {
      if (dest->width() < 1 || dest->height() < 1) return;
      // The framebuffer is looked up before BeginTarget, since making one changes the binding that
      // BeginTarget sets.
      to = {r.gpu_.Get(dest).framebuffer, {dest->width(), dest->height()}};
    }
    if (!to.fbo) return;
    bool bottom_up = false;
    GLuint id = TextureOf(src, &bottom_up);
    DrawState st;
    st.texture = id;
    // Corners passes this member to the batcher together with the state, so it and st.shader have
    // to name the same shader. A missing material, or one without a shader, means a plain copy.
    shader = material ? material->shader() : nullptr;
    if (!shader) shader = blit_copy;
    st.shader = shader.get();
    st.material = material;
    // The state stores the pass in a signed byte, so a pass of 200 becomes 127 instead of wrapping
    // to a negative number.
    st.pass = static_cast<int8_t>(std::clamp(pass, -1, 127));
    float w = static_cast<float>(to.target.width), h = static_cast<float>(to.target.height);
    const Vector2 pos[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    // v at the bottom edge of the target: 0 for a texture GL drew, 1 for the others, whose v runs
    // downwards. This keeps the picture upright in both cases.
    float v0 = bottom_up ? 0.0f : 1.0f, v1 = 1 - v0;
    const Vector2 uv[4] = {{0, v0}, {0, v1}, {1, v1}, {1, v0}};
    const engine::Color white[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    BeginTarget(to.fbo, to.target);
    Corners(st, Affine{}, pos, uv, white, kNoClip);
    EndTarget();
  }

  // Collected once per frame, in hierarchy order.
  std::vector<engine::Camera*> cameras;
  // Kept apart from any camera: Render copies each item and applies that camera's view to the
  // copy.
  std::vector<Item> sprites;
  std::vector<engine::Canvas*> canvases;  // sorting units: root canvases and overriding ones
  // Shared by EmitSprite and EmitImage to save allocations. Each clears it before filling it and
  // uses it up before returning.
  std::vector<LocalQuad> scratch;
  uint32_t seq = 0;
  // While a mask graphic is drawn, its stencil operation replaces the usual one.
  struct Forced {
    bool on = false;
    StencilMode mode = StencilMode::Off;
    uint8_t ref = 0;
    bool color_write = true;
  } forced;

  // What a canvas node hands down to its children: the product of the group alphas, the clip
  // rectangle in target pixels, and the number of stencil masks around it (0 for none). EmitNode
  // takes it by value, so one branch cannot change what its siblings get.
  struct Paint {
    float alpha = 1;
    float clip[4] = {kNoClip[0], kNoClip[1], kNoClip[2], kNoClip[3]};
    int stencil = 0;
  };

  // Visits an object before its children, carrying the parent's world matrix down. An inactive
  // object ends the walk for its whole subtree, while a disabled component is passed over alone.
  void Collect(engine::GameObject* go, const Affine& parent) {
    if (!go->activeSelf()) return;
    Affine m = parent * LocalAffine(*go->transform());
    static const engine::TypeInfo& sprite_type = engine::SpriteRenderer::StaticType();
    static const engine::TypeInfo& renderer_type = engine::Renderer::StaticType();
    static const engine::TypeInfo& camera_type = engine::Camera::StaticType();
    static const engine::TypeInfo& canvas_type = engine::Canvas::StaticType();
    for (const auto& c : go->components()) {
      if (!c->enabled()) continue;
      const engine::TypeInfo* t = &c->GetType();
      // Renderers are accepted with their subclasses, but cameras and canvases below must match
      // their exact type.
      if (t == &sprite_type || t->IsSubclassOf(renderer_type)) {
        auto* s = static_cast<engine::Renderer*>(c.get());
        // EmitSprite dereferences the sprite and uses its texture without checking, so renderers
        // lacking either must be dropped here. Sprite masks pass through the same test.
        if (auto* sr = t == &sprite_type ? static_cast<engine::SpriteRenderer*>(s)
                                         : engine::Cast<engine::SpriteRenderer>(s))
          if (!sr->sprite || !sr->sprite->texture) continue;
        if (auto* sk = engine::Cast<engine::SkeletonRenderer>(s); sk && sk->runs.empty()) continue;
        const engine::Material* mat = Live(s->sharedMaterial().get());
        sprites.push_back({engine::SortingLayer::GetLayerValueFromName(s->sortingLayerName), s->sortingOrder,
                           mat ? mat->queue() : kDefaultQueue, go->transform()->position().z, seq++, s,
                           nullptr, m});
      } else if (t == &camera_type) {
        cameras.push_back(static_cast<engine::Camera*>(c.get()));
      } else if (t == &canvas_type) {
        auto* cv = static_cast<engine::Canvas*>(c.get());
        // A nested canvas that does not override sorting gets no entry of its own; EmitNode draws
        // it as part of the canvas around it.
        if (cv->isRootCanvas() || cv->overrideSorting) canvases.push_back(cv);
      }
    }
    // Children get higher sequence numbers than their parent, so with all other sort keys equal
    // they draw on top of it.
    for (engine::Transform* child : go->transform()->children()) Collect(child->gameObject(), m);
  }

  void Quad(DrawState st, const Affine& m, const LocalQuad& q, engine::Color col, const float clip[4]) {
    const engine::Color cols[4] = {col, col, col, col};
    Corners(st, m, q.p, q.uv, cols, clip);
  }

  // Four corners (a triangle repeats its last), each with its own colour.
  void Corners(DrawState st, const Affine& m, const Vector2* pos, const Vector2* uv,
               const engine::Color* cols, const float clip[4]) {
    // Applied last, so it also replaces the stencil test that StateFor set for a mask graphic
    // nested inside another mask.
    if (forced.on) {
      st.stencil = forced.mode;
      st.stencil_ref = forced.ref;
      st.color_write = forced.color_write;
    }
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
      // Positions become target pixels on the CPU, so quads with different transforms can share a
      // batch. The clip rectangle travels in each vertex for the same reason: a new one needs no
      // new draw state.
      Vector2 p = m(pos[i]);
      const engine::Color& c = cols[i];
      v[i] = {p.x,       p.y,       uv[i].x,
              uv[i].y,   Byte(c.r), Byte(c.g),
              Byte(c.b), Byte(c.a), {clip[0], clip[1], clip[2], clip[3]}};
    }
    r.batcher_.AddQuad(st, shader, v);
  }

  // The shader of the quads StateFor was last asked for.
  std::shared_ptr<engine::Shader> shader;
  std::shared_ptr<engine::Shader> default_sprite = engine::Shader::Find("Sprites/Default");
  std::shared_ptr<engine::Shader> default_ui = engine::Shader::Find("UI/Default");
  std::shared_ptr<engine::Shader> mask_shader = engine::Shader::Find("Hidden/SpriteMask");

  // Builds the draw state and, as a side effect, sets `shader`, which Corners reads. Emit the
  // quads of one state before asking for the next. Without a live material's shader, world items
  // get the sprite default and canvas graphics the UI default.
  DrawState StateFor(GLuint texture, const engine::Material* mat, const Paint& p, bool world_sprite = false,
                     const engine::MaterialPropertyBlock* block = nullptr, uint32_t owner = 0) {
    DrawState s;
    s.texture = texture;
    // Live goes first so that a destroyed material is treated as none and is not entered in the
    // canonical map.
    mat = Canonical(Live(mat));
    shader = mat ? mat->shader() : nullptr;
    if (!shader) shader = world_sprite ? default_sprite : default_ui;
    s.shader = shader.get();
    s.material = mat;
    s.block = block;
    // Several passes draw one renderer at a time, so a later pass never covers another's earlier one.
    if (shader->passCount() > 1) s.owner = owner;
    // Children of a mask test against the level that mask raised. EmitNode stops nesting at 255,
    // so the depth fits in a byte.
    if (p.stencil > 0) {
      s.stencil = StencilMode::Test;
      s.stencil_ref = static_cast<uint8_t>(p.stencil);
    }
    return s;
  }

  // Materials that draw alike stand for one another, so private copies with the same values
  // (a card's sprites) still batch. Found once per material per frame.
  std::unordered_map<const engine::Material*, const engine::Material*> canonical;
  // Materials that stand for themselves, grouped by hash. Different materials can share a hash, so
  // DrawsLike makes the decision within a group.
  std::unordered_map<size_t, std::vector<const engine::Material*>> by_hash;
  // While a canvas is being recorded, this also notes the question and its answer, once per
  // material. StillDraws asks CanonicalOf directly, so that checking a record adds nothing to one.
  const engine::Material* Canonical(const engine::Material* m) {
    const engine::Material* c = CanonicalOf(m);
    if (recording && m && recorded.insert(m).second) recording->canonical.push_back({m, c});
    return c;
  }
  // The first material of a kind asked for in a frame stands for the later ones. If A comes first
  // and B draws like it, A maps to A and B maps to A.
  const engine::Material* CanonicalOf(const engine::Material* m) {
    if (!m) return nullptr;
    // Enters the material as its own answer for now; the loop below overwrites that when an equal
    // one was met earlier.
    auto [it, fresh] = canonical.try_emplace(m, m);
    if (!fresh) return it->second;
    auto& same = by_hash[m->DrawHash()];
    for (const engine::Material* other : same)
      if (other->DrawsLike(*m)) return it->second = other;
    same.push_back(m);
    return m;
  }

  GLuint TextureOf(const std::shared_ptr<engine::Texture2D>& t, bool* bottom_up) {
    if (!t || t->width() <= 0 || t->height() <= 0) {
      *bottom_up = false;
      // A graphic without a usable texture samples plain white, which leaves its own colour
      // unchanged wherever the shader multiplies the two.
      return r.gpu_.white();
    }
    GLuint id = GpuTextureOf(t, bottom_up);
    // Notes the answer StillDraws has to get again before a replay. The texture is held weakly
    // there, so a record does not keep it alive.
    if (recording && recorded.insert(t.get()).second)
      recording->textures.push_back({t, t.get(), t->revision(), id, *bottom_up});
    return id;
  }
  GLuint GpuTextureOf(const std::shared_ptr<engine::Texture2D>& t, bool* bottom_up) {
    // Runs of quads mostly share a texture: skip the cache lookup for a repeat.
    if (t.get() == last_tex && t->revision() == last_revision) {
      *bottom_up = last_bottom_up;
      return last_id;
    }
    // `g` refers into the cache, so the values needed later are copied to the members below. The
    // revision is part of the key because changed pixels keep the same texture address.
    const GpuTexture& g = r.gpu_.Get(t);
    last_tex = t.get();
    last_revision = t->revision();
    last_bottom_up = g.render_target;
    last_id = g.texture;
    *bottom_up = g.render_target;
    return g.texture;
  }
  const engine::Texture2D* last_tex = nullptr;
  uint64_t last_revision = 0;
  bool last_bottom_up = false;
  GLuint last_id = 0;

  // The sprite masks of the camera being drawn whose bit is set now.
  std::vector<const Item*> active_masks;

  // Draws the mask's shape into the stencil with colour writes off. The forced state has to be
  // cleared afterwards, or the next sprites would write to the stencil too.
  void EmitMask(engine::SpriteMask& mask, const Item& it, StencilMode mode) {
    forced = {true, mode, 0, false};
    EmitSprite(mask, it);
    forced = {};
  }

  // Masks must be tested for first: a sprite mask is also a sprite renderer and would otherwise be
  // drawn as a visible sprite.
  void EmitWorld(const Item& it) {
    if (auto* mask = engine::Cast<engine::SpriteMask>(it.rend)) {
      // A mask without a custom range has no end item, so it stays in force for the rest of the
      // camera's list.
      if (!it.mask_end) {
        EmitMask(*mask, it, StencilMode::MaskWrite);
        // Points into Render's item list, which must not grow or be reordered while it is being
        // drawn.
        active_masks.push_back(&it);
        return;
      }
      // One bit holds every mask: clear this one's shape, then mark the ones still in force again.
      auto at = std::find_if(active_masks.begin(), active_masks.end(),
                             [&](const Item* a) { return a->rend == it.rend; });
      if (at == active_masks.end()) return;
      active_masks.erase(at);
      // Clearing also wipes the bit where another mask overlaps this one. If A and B overlap and A
      // ends, B loses the shared part until the loop below writes it again.
      EmitMask(*mask, it, StencilMode::MaskClear);
      for (const Item* a : active_masks)
        EmitMask(*static_cast<engine::SpriteMask*>(a->rend), *a, StencilMode::MaskWrite);
    } else if (auto* s = engine::Cast<engine::SpriteRenderer>(it.rend))
      EmitSprite(*s, it);
    else if (auto* mr = engine::Cast<engine::MeshRenderer>(it.rend))
      EmitMesh(*mr, it);
    else if (auto* line = engine::Cast<engine::LineRenderer>(it.rend))
      EmitLine(*line, it);
    else if (auto* trail = engine::Cast<engine::TrailRenderer>(it.rend))
      EmitTrail(*trail, it);
    else if (auto* sk = engine::Cast<engine::SkeletonRenderer>(it.rend))
      EmitSkeleton(*sk, it);
  }

  // The texture a mesh, line or trail draws with: its material's "_MainTex", else white.
  GLuint MaterialTexture(const engine::Material* mat, bool* bottom_up) {
    static const int kMainTex = engine::Shader::PropertyToID("_MainTex");
    const engine::Material* m = Live(mat);
    return TextureOf(m ? m->GetTexture(kMainTex) : nullptr, bottom_up);
  }

  void EmitMesh(engine::MeshRenderer& mr, const Item& it) {
    auto* filter = mr.gameObject()->GetComponent<engine::MeshFilter>();
    const engine::Mesh* mesh = filter ? filter->sharedMesh.get() : nullptr;
    if (!mesh || mesh->vertices.empty()) return;
    // The loops below index vertices, colours and texture coordinates without bounds checks, so a
    // mesh that reports a problem must stop here. The warning comes once per mesh, not every
    // frame.
    if (std::string why = mesh->Problem(); !why.empty()) {
      if (r.warned_meshes_.insert(mesh).second)
        engine::Log::WarningF("MeshRenderer '{}': mesh '{}' is not drawn: {}", mr.name(), mesh->name(), why);
      return;
    }
    // Covers both submeshes and materials. One submesh with three materials is drawn three times,
    // once with each; three submeshes with one material use sharedMaterial() for the second and
    // third.
    size_t draws = std::max<size_t>(size_t(mesh->subMeshCount()), mr.sharedMaterials.size());
    for (size_t d = 0; d < draws; ++d) {
      const engine::Material* mat =
          d < mr.sharedMaterials.size() ? mr.sharedMaterials[d].get() : mr.sharedMaterial().get();
      const std::vector<int>& tris = mesh->GetTriangles(std::min(int(d), mesh->subMeshCount() - 1));
      bool bottom_up = false;
      GLuint id = MaterialTexture(mat, &bottom_up);
      // The owner is seq + 1 so that the first renderer does not get 0, the default of StateFor.
      DrawState st = StateFor(id, mat, Paint{}, true, mr.propertyBlock(), it.seq + 1);
      for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        Vector2 pos[4], uv[4];
        engine::Color cols[4];
        for (int k = 0; k < 4; ++k) {
          // The fourth corner takes the third index again, which folds the quad into a triangle.
          size_t i = size_t(tris[t + size_t(std::min(k, 2))]);
          pos[k] = {mesh->vertices[i].x, mesh->vertices[i].y};
          uv[k] = mesh->uv.empty() ? Vector2{0, 0} : mesh->uv[i];
          cols[k] = mesh->colors.empty() ? engine::Color{1, 1, 1, 1} : mesh->colors[i];
        }
        Corners(st, it.world, pos, uv, cols, kNoClip);
      }
    }
  }

  // Reads the centre line from `points`, which the caller must have filled; `m` takes those points
  // to target pixels. Lines and trails share it and differ in their points, widths, colours and
  // matrix.
  void EmitStrip(engine::Renderer& rend, const Item& it, const Affine& m, bool tile, float w0, float w1,
                 engine::Color c0, engine::Color c1) {
    engine::BuildStrip(points, w0, w1, c0, c1, tile, strip);
    if (strip.empty()) return;
    bool bottom_up = false;
    GLuint id = MaterialTexture(rend.sharedMaterial().get(), &bottom_up);
    DrawState st = StateFor(id, rend.sharedMaterial().get(), Paint{}, true, rend.propertyBlock(), it.seq + 1);
    for (const auto& q : strip) Corners(st, m, q.p, q.uv, q.c, kNoClip);
  }
  std::vector<engine::StripQuad> strip;
  std::vector<Vector2> points;

  void EmitLine(engine::LineRenderer& line, const Item& it) {
    points.clear();
    for (const auto& p : line.positions) points.push_back({p.x, p.y});
    // World-space positions need just the camera's view, while local ones also need the object's
    // transform, which it.world contains.
    EmitStrip(line, it, line.useWorldSpace ? it.view : it.world,
              line.textureMode == engine::LineTextureMode::Tile, line.startWidth, line.endWidth,
              line.startColor, line.endColor);
  }

  void EmitTrail(engine::TrailRenderer& trail, const Item& it) {
    // The newest end (the object itself) first: it has the start width and colour.
    points.clear();
    engine::Vector3 at = trail.transform()->position();
    // Recorded points can lag behind the object, so its present position closes the gap while the
    // trail is emitting.
    if (trail.emitting) points.push_back({at.x, at.y});
    // The points are stored oldest first, hence the reverse walk. A point equal to the one before
    // it is left out, since it would add a segment without length or direction.
    for (auto p = trail.points().rbegin(); p != trail.points().rend(); ++p)
      if (points.empty() || p->position.x != points.back().x || p->position.y != points.back().y)
        points.push_back({p->position.x, p->position.y});
    EmitStrip(trail, it, it.view, false, trail.startWidth, trail.endWidth, trail.startColor, trail.endColor);
  }

  void EmitSprite(engine::SpriteRenderer& s, const Item& it) {
    const engine::Sprite& sp = *s.sprite;
    bool bottom_up = false;
    std::shared_ptr<engine::Texture2D> tex = sp.texture;
    // A material's own "_MainTex" takes the place of the sprite's texture, but the rectangle still
    // comes from the sprite. The row direction must therefore come from the texture actually used.
    if (const engine::Material* mat = Live(s.sharedMaterial().get()))
      if (auto mt = mat->GetTexture("_MainTex")) tex = mt;
    GLuint id = TextureOf(tex, &bottom_up);
    UvRect uv = SpriteUv(sp, bottom_up);
    Paint p;
    DrawState st = StateFor(id, s.sharedMaterial().get(), p, true, s.propertyBlock(), it.seq + 1);
    if (s.maskInteraction != engine::SpriteMaskInteraction::None)
      st.stencil = s.maskInteraction == engine::SpriteMaskInteraction::VisibleInsideMask
                       ? StencilMode::InsideMask
                       : StencilMode::OutsideMask;
    engine::Color col = s.color;
    // A mask drops the state built above and draws with the mask shader. Its alpha cutoff travels
    // in the vertex colour's alpha, so masks with different cutoffs can share a state; the stencil
    // operation is added by Corners from `forced`.
    if (auto* mask = engine::Cast<engine::SpriteMask>(&s)) {
      shader = mask_shader;
      st = {};
      st.texture = id;
      st.shader = shader.get();
      col = {1, 1, 1, std::clamp(mask->alphaCutoff, 0.0f, 1.0f)};
    }
    engine::Rect bounds = s.LocalBounds();
    scratch.clear();
    bool border = sp.border[0] > 0 || sp.border[1] > 0 || sp.border[2] > 0 || sp.border[3] > 0;
    // Without a border or a positive pixels-per-unit there is nothing to slice by, and the sprite
    // is stretched as a single quad.
    if (s.drawMode == engine::SpriteDrawMode::Sliced && border && sp.pixelsPerUnit > 0) {
      float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
      // Border offsets must follow the direction of v. A bottom border of 8 pixels in a texture 64
      // high is 0.125, and becomes -0.125 when v falls towards the top.
      float dv = uv.v1 > uv.v0 ? 1 : -1;
      float units[4],
          uvb[4] = {sp.border[0] / tw, dv * sp.border[1] / th, sp.border[2] / tw, dv * sp.border[3] / th};
      // The same border is needed twice: as a share of the texture above, and in local units here,
      // where 8 pixels at 100 per unit are 0.08.
      for (int i = 0; i < 4; ++i) units[i] = sp.border[i] / sp.pixelsPerUnit;
      SlicedQuads(bounds, uv, units, uvb, true, scratch);
      // Mirrors the finished pieces about the sprite's own origin and leaves their texture
      // coordinates alone, so each border moves with its side.
      if (s.flipX || s.flipY)
        for (auto& q : scratch)
          for (auto& pt : q.p) {
            if (s.flipX) pt.x = -pt.x;
            if (s.flipY) pt.y = -pt.y;
          }
    } else {
      Quad(st, it.world, RectQuad(bounds, uv, s.flipX, s.flipY), col, kNoClip);
      return;
    }
    for (const auto& q : scratch) Quad(st, it.world, q, col, kNoClip);
  }

  // Triangles go to the quad batcher as quads whose last corner repeats the third.
  void EmitSkeleton(const engine::SkeletonRenderer& mr, const Item& it) {
    Paint p;
    // These vertices already hold byte colours, so they are built here and given to the batcher
    // directly instead of through Corners. The forced stencil state does not apply on this path.
    const auto& vs = mr.vertices;
    for (const engine::MeshRun& run : mr.runs) {
      bool bottom_up = false;
      GLuint id = TextureOf(run.texture, &bottom_up);
      DrawState st = StateFor(id, nullptr, p, true);
      if (run.shader) {
        // A run's own shader replaces the default in both places that name it, the member and the
        // state.
        shader = run.shader;
        st.shader = shader.get();
      }
      // Keeps a run inside the index list. With 10 indices, a run of 6 starting at 6 ends at 10,
      // and only the triangle at 6 is complete.
      uint32_t end = std::min<uint32_t>(run.first_index + run.index_count, uint32_t(mr.indices.size()));
      for (uint32_t i = run.first_index; i + 2 < end; i += 3) {
        Vertex v[4];
        for (int k = 0; k < 3; ++k) {
          uint32_t index = mr.indices[i + k];
          // An index beyond the vertices ends the whole skeleton; triangles already added stay in
          // the batch.
          if (index >= vs.size()) return;
          const engine::MeshVertex& s = vs[index];
          Vector2 pt = it.world({s.x, s.y});
          v[k] = {pt.x,
                  pt.y,
                  s.u,
                  bottom_up ? 1 - s.v : s.v,
                  s.r,
                  s.g,
                  s.b,
                  s.a,
                  {kNoClip[0], kNoClip[1], kNoClip[2], kNoClip[3]}};
        }
        v[3] = v[2];
        r.batcher_.AddQuad(st, shader, v);
      }
    }
  }

  void EmitImage(engine::Image& img, const Affine& m, const Paint& p) {
    auto* rt = img.rectTransform();
    if (!rt || img.color.a * p.alpha <= 0) return;
    bool bottom_up = false;
    GLuint id = TextureOf(img.sprite ? img.sprite->texture : nullptr, &bottom_up);
    scratch.clear();
    ImageQuads(img, rt->rect(), bottom_up, scratch);
    DrawState st = StateFor(id, img.material.get(), p);
    engine::Color col = img.color;
    col.a *= p.alpha;
    for (const auto& q : scratch) Quad(st, m, q, col, p.clip);
  }

  void EmitRawImage(engine::RawImage& img, const Affine& m, const Paint& p) {
    auto* rt = img.rectTransform();
    if (!rt || img.color.a * p.alpha <= 0) return;
    bool bottom_up = false;
    GLuint id = TextureOf(img.texture, &bottom_up);
    engine::Rect u = img.uvRect;
    // uvRect measures y from the bottom of the picture, so it is turned over for textures whose v
    // runs downwards: y = 0.25 with height 0.5 gives v from 0.75 to 0.5 - 0.25 = 0.25.
    UvRect uv = bottom_up ? UvRect{u.x, u.y, u.x + u.width, u.y + u.height}
                          : UvRect{u.x, 1 - u.y, u.x + u.width, 1 - (u.y + u.height)};
    engine::Color col = img.color;
    col.a *= p.alpha;
    Quad(StateFor(id, img.material.get(), p), m, RectQuad(rt->rect(), uv), col, p.clip);
  }

  void EmitText(engine::Text& text, const Affine& m, const Paint& p) {
    auto* rt = text.rectTransform();
    if (!rt || text.DrawnText().empty() || text.color.a * p.alpha <= 0) return;
    // `m` already contains the camera's view, so scale() here is target pixels per local unit.
    TextSettings s = TextSettings::From(text, rt->rect(), m.scale());
    const TextMesh* mesh = nullptr;
    try {
      mesh = &r.text_cache_.Get(text.GetInstanceID(), text.DrawnText(), s);
      // Noted only after Get succeeds; a replay then asks the cache to keep exactly these layouts.
      if (recording) recording->texts.push_back(text.GetInstanceID());
    } catch (const std::exception& e) {
      // A font that cannot be opened draws nothing; say so once per font, not every frame.
      if (r.warned_fonts_.insert(s.font).second)
        engine::Log::WarningF("Text '{}': {}", text.name(), e.what());
      return;
    }
    for (const GlyphQuad& g : mesh->glyphs) {
      bool bottom_up = false;
      // Glyphs of one text can lie on different font pages, so the texture and state are found for
      // each glyph. Neighbours on the same page take the shortcut in GpuTextureOf.
      GLuint id = TextureOf(mesh->pages[g.page], &bottom_up);
      engine::Color col = g.color;
      col.a *= p.alpha;
      Quad(StateFor(id, text.material.get(), p), m, g.quad, col, p.clip);
    }
  }

  void EmitGraphic(engine::Graphic* g, const Affine& m, const Paint& p) {
    if (auto* img = engine::Cast<engine::Image>(g))
      EmitImage(*img, m, p);
    else if (auto* raw = engine::Cast<engine::RawImage>(g))
      EmitRawImage(*raw, m, p);
    else if (auto* text = engine::Cast<engine::Text>(g))
      EmitText(*text, m, p);
  }

  // Draws a node's own graphics, then its children, then undoes its stencil mask. A nested canvas
  // with its own sorting is skipped because Render lists it separately; `unit_root` keeps the
  // canvas being drawn from skipping itself.
  void EmitNode(engine::GameObject* go, const Affine& m, Paint p, bool unit_root) {
    if (!go->activeSelf()) return;
    if (!unit_root)
      if (auto* cv = go->GetComponent<engine::Canvas>(); cv && cv->enabled() && cv->overrideSorting) return;
    // Group alphas multiply on the way down: 0.5 inside 0.5 gives 0.25. A group that ignores its
    // parents starts again from 1 and gives 0.5.
    if (auto* group = go->GetComponent<engine::CanvasGroup>(); group && group->enabled())
      p.alpha = (group->ignoreParentGroups ? 1 : p.alpha) * group->alpha;
    engine::Mask* mask = go->GetComponent<engine::Mask>();
    engine::Graphic* mask_graphic = nullptr;
    if (mask && mask->enabled()) mask_graphic = go->GetComponent<engine::Graphic>();
    for (const auto& c : go->components()) {
      if (!c->enabled()) continue;
      auto* g = engine::Cast<engine::Graphic>(c.get());
      if (!g) continue;
      // The stencil reference is one byte, so at depth 255 a mask graphic is drawn like any other
      // and raises no further level.
      if (g == mask_graphic && p.stencil < 255) {
        // Raise the stencil where the mask's opaque pixels are; children test against it.
        DrawDirect(g, m, p, StencilMode::Push, p.stencil + 1, mask->showMaskGraphic);
      } else {
        EmitGraphic(g, m, p);
      }
    }
    // Masks on this node limit its children, not its own graphics. `p` stays unchanged because the
    // Pop at the end must draw the same quads as the Push.
    Paint inner = p;
    if (mask_graphic && p.stencil < 255) inner.stencil = p.stencil + 1;
    if (auto* rm = go->GetComponent<engine::RectMask2D>(); rm && rm->enabled())
      if (auto* rt = go->GetComponent<engine::RectTransform>()) {
        engine::Rect rr = rt->rect();
        // All four corners are needed because the node may be rotated. The clip is then the
        // upright box around them in target pixels, larger than the rotated rectangle itself.
        Vector2 c[4] = {m({rr.x, rr.y}), m({rr.x, rr.y + rr.height}), m({rr.x + rr.width, rr.y + rr.height}),
                        m({rr.x + rr.width, rr.y})};
        float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}),
              x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
        float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}),
              y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
        // Nested regions intersect: 100 to 300 inside 200 to 400 leaves 200 to 300. Regions that
        // do not meet end with a minimum above the maximum, which contains no pixel.
        inner.clip[0] = std::max(inner.clip[0], x0);
        inner.clip[1] = std::max(inner.clip[1], y0);
        inner.clip[2] = std::min(inner.clip[2], x1);
        inner.clip[3] = std::min(inner.clip[3], y1);
      }
    for (engine::Transform* child : go->transform()->children())
      EmitNode(child->gameObject(), m * LocalAffine(*child), inner, false);
    // Lowers the level again once the children are drawn, so the next siblings test against the
    // level around this mask. The condition must match the one for Push, or the levels would drift
    // apart.
    if (mask_graphic && p.stencil < 255)
      DrawDirect(mask_graphic, m, p, StencilMode::Pop, p.stencil + 1, false);
  }

  // A graphic drawn with an explicit stencil operation: the quads it emits get that state.
  void DrawDirect(engine::Graphic* g, const Affine& m, const Paint& p, StencilMode mode, int ref,
                  bool visible) {
    forced = {true, mode, static_cast<uint8_t>(ref), visible};
    EmitGraphic(g, m, p);
    forced = {};
  }

  // Starts above the canvas because EmitNode applies a group on the canvas object itself; counting
  // it here too would fade it twice. A group that ignores its parents still counts, and ends the
  // climb.
  Paint UnitPaint(engine::Canvas* cv) {
    Paint p;
    // Groups above an overriding canvas still fade it.
    for (engine::Transform* t = cv->transform()->parent(); t; t = t->parent())
      if (auto* g = t->gameObject()->GetComponent<engine::CanvasGroup>(); g && g->enabled()) {
        p.alpha *= g->alpha;
        if (g->ignoreParentGroups) break;
      }
    return p;
  }

  // What a canvas drew last time: drawn again from these while the scene-change count and the
  // digest of what it reads stay the same, and the materials and textures it drew with still give
  // the same draw states.
  struct CanvasRecord {
    int64_t id = 0;  // the canvas's instance id: an address may be reused
    uint64_t changes = 0, digest = 0;
    bool seen = false;
    // Vertices are stored in target pixels, which is why the canvas's matrix and the target size
    // are part of the digest.
    std::vector<Vertex> vertices;
    std::vector<Batch> batches;
    std::vector<std::pair<const engine::Material*, const engine::Material*>> canonical;  // asked, answer
    struct TextureUse {
      std::weak_ptr<engine::Texture2D> texture;
      const engine::Texture2D* raw;
      uint64_t revision;
      GLuint id;
      bool bottom_up;
    };
    std::vector<TextureUse> textures;
    std::vector<int64_t> texts;  // their layouts stay kept while the canvas is drawn from here
  };
  // Each canvas has one record, holding its latest drawing. A world-space canvas seen by two
  // cameras with different views replaces it for each of them.
  std::unordered_map<const engine::Canvas*, CanvasRecord> records;
  // Set only while EmitCanvas walks the nodes. Canonical, TextureOf and EmitText check it to note
  // what the drawing depended on.
  CanvasRecord* recording = nullptr;
  std::unordered_set<const void*> recorded;  // the materials and textures the record lists
  Target target{0, 0};

  // Repeats each material and texture question of the recorded drawing and compares the answers.
  // The stored batches name those materials and GL textures directly, so one different answer
  // rules out a replay.
  bool StillDraws(const CanvasRecord& rec) {
    for (const auto& [asked, answer] : rec.canonical)
      if (CanonicalOf(asked) != answer) return false;
    for (const CanvasRecord::TextureUse& use : rec.textures) {
      std::shared_ptr<engine::Texture2D> t = use.texture.lock();
      if (!t || t.get() != use.raw || t->revision() != use.revision || t->width() <= 0 || t->height() <= 0)
        return false;
      bool bottom_up = false;
      if (GpuTextureOf(t, &bottom_up) != use.id || bottom_up != use.bottom_up) return false;
    }
    return true;
  }

  void EmitCanvas(engine::Canvas* cv, const Affine& view) {
    ++r.stats_.canvases;
    Affine world = view * WorldAffine(*cv->transform());
    Paint paint = UnitPaint(cv);
    engine::Digest d;
    d.Add(world), d.Add(paint.alpha), d.Add(target);
    DigestCanvasDrawing(*cv, d);
    CanvasRecord& rec = records[cv];
    rec.seen = true;
    // The cheap comparisons come first, and StillDraws, which goes through every noted material
    // and texture, runs only when they all agree.
    if (rec.id == cv->GetInstanceID() && rec.changes == engine::SceneChanges() && rec.digest == d.h &&
        StillDraws(rec)) {
      r.batcher_.Replay(rec.vertices, rec.batches);
      for (int64_t id : rec.texts) r.text_cache_.Keep(id);
      ++r.stats_.canvases_reused;
      return;
    }
    rec.id = cv->GetInstanceID();
    // Taken before the nodes are drawn, so a scene change made during drawing shows up as a
    // difference next time.
    rec.changes = engine::SceneChanges();
    rec.digest = d.h;
    rec.canonical.clear();
    rec.textures.clear();
    rec.texts.clear();
    // The batcher may already hold quads of earlier items; this mark lets CopySince take just the
    // ones this canvas adds.
    size_t first = r.batcher_.quad_count();
    recording = &rec;
    recorded.clear();
    EmitNode(cv->gameObject(), world, paint, true);
    recording = nullptr;
    r.batcher_.CopySince(first, rec.vertices, rec.batches);
    ++r.stats_.canvases_rebuilt;
  }

  std::vector<engine::ImageEffect*> effects;

  // Each effect reads the last one's output; the last one writes the camera's own target.
  void RunEffects(std::shared_ptr<engine::RenderTexture> src, Final final_target) {
    // The last effect receives a null destination, and Blit sends that to this target. For two
    // effects the path is camera image, temporary texture, final target.
    effect_final = final_target;
    std::vector<engine::ImageEffect*> list = effects;  // an effect may add or remove components
    for (size_t i = 0; i < list.size(); ++i) {
      std::shared_ptr<engine::RenderTexture> dest;
      if (i + 1 < list.size())
        dest = engine::RenderTexture::GetTemporary(final_target.target.width, final_target.target.height, 0);
      list[i]->OnRenderImage(src, dest);
      // Each input goes back to the pool once its effect has read it, including the camera image
      // that Render handed over.
      engine::RenderTexture::ReleaseTemporary(src);
      src = dest;
    }
    effect_final = {};
  }

  // Remembers the size for the canvas digests, then binds the framebuffer and restarts the
  // batcher. Pass `stencil_cleared` as true only when the whole stencil is known to be empty.
  void BeginTarget(GLuint fbo, Target t, bool stencil_cleared = false) {
    target = t;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, t.width, t.height);
    r.batcher_.Begin(t.width, t.height, stencil_cleared);
  }

  // Sends the collected quads to GL. The time added is what the CPU spends submitting them, as GL
  // may finish drawing later.
  void EndTarget() {
    r.stats_.quads += r.batcher_.quad_count();
    auto start = std::chrono::steady_clock::now();
    r.stats_.draw_calls += r.batcher_.Flush();
    r.stats_.submit_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// Besides building its parts, this installs hooks that engine code outside the renderer calls:
// text measuring and layout, the shader support check and the graphics backend.
Renderer::Renderer()
    : impl_(std::make_unique<Impl>(*this)),
      batcher_(programs_, gpu_, engine::Shader::Find("Sprites/Default")) {
  InstallTextMeasurer();
  InstallCharacterLayout();
  engine::Shader::SetSupportCheck([this](const engine::Shader& s) { return programs_.Check(s); });
  engine::Graphics::SetBackend(impl_.get());
}

// The backend is impl_ and the support check captures this object, so both are withdrawn before
// the members are destroyed.
Renderer::~Renderer() {
  engine::Graphics::SetBackend(nullptr);
  engine::Shader::SetSupportCheck(nullptr);
}

// Runs a frame in a fixed order: collect, lay out canvases, draw the cameras by depth, draw
// overlays, serve capture requests, then release what went unused. It needs a current GL context.
void Renderer::Render(engine::World& world, int width, int height) {
  Impl& im = *impl_;
  stats_ = {};
  batcher_.SetTime(static_cast<float>(world.time().time), static_cast<float>(world.time().deltaTime));
  // A minimised window can report a size of zero, so the screen target keeps at least one pixel
  // each way.
  screen_.Resize(std::max(1, width), std::max(1, height));
  im.cameras.clear();
  im.sprites.clear();
  im.canvases.clear();
  im.seq = 0;
  // The shortcut must not outlive a frame: the last one ended with a cache collection, and a new
  // texture could reuse the old address.
  im.last_tex = nullptr;
  // Materials can change between frames, so which of them draw alike is worked out afresh.
  im.canonical.clear();
  im.by_hash.clear();
  for (auto& [cv, rec] : im.records) rec.seen = false;
  for (engine::GameObject* root : world.roots()) im.Collect(root, Affine{});

  const Target screen{screen_.width(), screen_.height()};
  auto target_of = [&](const engine::Camera* cam) -> Target {
    if (cam && cam->targetTexture) return {cam->targetTexture->width(), cam->targetTexture->height()};
    return screen;
  };
  // Lay out every canvas against what it covers before anything is drawn.
  for (engine::Canvas* cv : im.canvases)
    if (cv->isRootCanvas())
      engine::LayoutRootCanvas(*cv, {static_cast<float>(screen.width), static_cast<float>(screen.height)});

  // Sorted order alone decides what covers what, so a depth test must not reject quads. Flipped
  // sprites reverse their winding, and culling would drop them.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindFramebuffer(GL_FRAMEBUFFER, screen_.framebuffer());
  glViewport(0, 0, screen.width, screen.height);
  glClearColor(0, 0, 0, 1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  // Cameras of equal depth keep their hierarchy order; a higher depth draws later and so on top.
  std::stable_sort(im.cameras.begin(), im.cameras.end(),
                   [](const engine::Camera* a, const engine::Camera* b) { return a->depth < b->depth; });
  std::vector<Item> items;
  for (engine::Camera* cam : im.cameras) {
    Target t = target_of(cam);
    GLuint fbo = screen_.framebuffer();
    if (cam->targetTexture) {
      // A target the driver cannot make draws nothing; the game goes on.
      if (t.width < 1 || t.height < 1 || t.width > 16384 || t.height > 16384) {
        if (warned_targets_.insert(cam->targetTexture.get()).second)
          engine::Log::WarningF("Camera '{}': its target texture of {}x{} pixels cannot be drawn into",
                                cam->name(), t.width, t.height);
        continue;
      }
      fbo = gpu_.Get(cam->targetTexture).framebuffer;
    }
    ++stats_.cameras;
    // With post-processing the camera draws into a temporary texture that its effects then read.
    im.effects.clear();
    for (const auto& c : cam->gameObject()->components())
      if (auto* e = engine::Cast<engine::ImageEffect>(c.get()); e && e->enabled()) im.effects.push_back(e);
    // Keeps the camera's real destination, since `fbo` is pointed at a temporary texture below
    // when there are effects.
    Impl::Final final_target{fbo, t};
    std::shared_ptr<engine::RenderTexture> image;
    if (!im.effects.empty()) {
      image = engine::RenderTexture::GetTemporary(t.width, t.height, 24);
      fbo = gpu_.Get(image).framebuffer;
      if (cam->clearFlags != engine::CameraClearFlags::SolidColor) {
        // What lies beneath stays under a camera that does not clear.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, final_target.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glBlitFramebuffer(0, 0, t.width, t.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      }
    }
    int vx = static_cast<int>(t.width * cam->rect.x), vy = static_cast<int>(t.height * cam->rect.y);
    int vw = static_cast<int>(t.width * cam->rect.width), vh = static_cast<int>(t.height * cam->rect.height);
    // The clear below empties the whole stencil only when the viewport is the whole target.
    im.BeginTarget(fbo, t, vx <= 0 && vy <= 0 && vx + vw >= t.width && vy + vh >= t.height);
    // glClear obeys the scissor rectangle and ignores the viewport, so without this a camera
    // covering part of the target would clear all of it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    engine::Color bg = cam->backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    glClear((cam->clearFlags == engine::CameraClearFlags::SolidColor ? GL_COLOR_BUFFER_BIT : 0) |
            GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    Affine view = ViewAffine(*cam, t);
    float cam_z = cam->transform()->position().z;
    items.clear();
    for (const Item& s : im.sprites)
      if (cam->Draws(s.rend->sortingLayerID())) {
        // A copy, because the collected list serves every camera and each one needs its own matrix
        // and distance.
        Item it = s;
        it.world = view * s.world;
        it.view = view;
        it.distance = s.distance - cam_z;
        if (auto* mask = engine::Cast<engine::SpriteMask>(s.rend); mask && mask->isCustomRangeActive) {
          if (!PlaceMaskRange(*mask, it)) continue;
          // A custom-range mask is listed twice: the first entry sets its shape at the back bound,
          // and the second, moved to the front bound below, removes it. Other masks are listed
          // once, at their own sorting place.
          items.push_back(it);
          it.mask_end = true;
          it.layer = engine::SortingLayer::GetLayerValueFromID(mask->frontSortingLayerID);
          it.order = mask->frontSortingOrder;
        }
        items.push_back(it);
      }
    // The old entries point into the previous camera's item list, which has just been overwritten.
    im.active_masks.clear();
    for (engine::Canvas* cv : im.canvases) {
      engine::Canvas* root = cv->rootCanvas();
      // World-space canvases are in the scene like sprites: every camera that draws their layer sees them.
      bool world_space =
          root->renderMode == engine::RenderMode::WorldSpace && cam->Draws(cv->sortingLayerID());
      // A screen-space camera canvas goes only to its own camera. Overlay canvases match neither
      // case and wait for the last pass.
      if (!world_space &&
          (root->renderMode != engine::RenderMode::ScreenSpaceCamera || root->worldCamera.get() != cam))
        continue;
      // World-space canvases sort by their depth from the camera, like sprites; a canvas bound to
      // a camera uses its root's plane distance.
      float distance = world_space ? cv->transform()->position().z - cam_z : root->planeDistance;
      items.push_back({engine::SortingLayer::GetLayerValueFromName(cv->sortingLayerName), cv->sortingOrder,
                       kDefaultQueue, distance, im.seq++, nullptr, cv, view});
    }
    std::stable_sort(items.begin(), items.end(), DrawsBefore);
    for (const Item& it : items) {
      if (it.rend)
        im.EmitWorld(it);
      else
        im.EmitCanvas(it.canvas, it.world);
    }
    // The quads must be flushed before the effects run, because the effects read the texture they
    // are drawn into.
    im.EndTarget();
    if (image) im.RunEffects(image, final_target);
  }

  // Overlay canvases (and camera canvases without a camera) on top of everything.
  items.clear();
  for (engine::Canvas* cv : im.canvases) {
    engine::Canvas* root = cv->rootCanvas();
    bool overlay = root->renderMode == engine::RenderMode::ScreenSpaceOverlay ||
                   (root->renderMode == engine::RenderMode::ScreenSpaceCamera && !root->worldCamera.get());
    if (!overlay) continue;
    // With an identity view, canvas units are screen pixels.
    items.push_back({engine::SortingLayer::GetLayerValueFromName(cv->sortingLayerName), cv->sortingOrder,
                     kDefaultQueue, 0, im.seq++, nullptr, cv, Affine{}});
  }
  std::stable_sort(items.begin(), items.end(), DrawsBefore);
  im.BeginTarget(screen_.framebuffer(), screen);
  for (const Item& it : items) im.EmitCanvas(it.canvas, it.world);
  im.EndTarget();

  // Frames asked for are copied as drawn, before anything else draws.
  for (const auto& target : engine::Graphics::TakeCaptureRequests()) {
    target->Resize(screen.width, screen.height);
    GLuint into = gpu_.Get(target).framebuffer;  // first: making it binds it
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
    glBlitFramebuffer(0, 0, screen.width, screen.height, 0, 0, screen.width, screen.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // Captures leave other framebuffers bound, so the screen is bound again for whatever follows.
  glBindFramebuffer(GL_FRAMEBUFFER, screen_.framebuffer());
  engine::RenderTexture::EndFrame();
  im.shader.reset();  // the frame's last shader would otherwise outlive everything that used it
  // Drops the records of canvases that were not drawn this frame, so those of destroyed canvases
  // do not pile up.
  std::erase_if(im.records, [](const auto& kv) { return !kv.second.seen; });
  // Must follow all canvas drawing, since replayed canvases mark their text layouts as kept on the
  // way.
  text_cache_.Sweep();
  gpu_.Collect();
  programs_.Collect();
}

// Returns RGBA bytes with the top row first. GL delivers the bottom row first, so the rows are
// reversed: with three rows, output row 0 comes from row 2.
std::vector<uint8_t> Renderer::ReadScreen() const {
  int w = screen_.width(), h = screen_.height();
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  if (rows.empty()) return rows;
  glBindFramebuffer(GL_FRAMEBUFFER, screen_.framebuffer());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  std::vector<uint8_t> out(rows.size());
  size_t stride = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) std::copy_n(&rows[(h - 1 - y) * stride], stride, &out[y * stride]);
  return out;
}

// Copies what the GPU holds for a render texture into the texture's own pixels, top row first as
// in ReadScreen. The size comes from the GPU copy, so the buffer matches what is read.
void Renderer::ReadTexture(const std::shared_ptr<engine::RenderTexture>& texture) {
  if (!texture || texture->width() <= 0) return;
  const GpuTexture& g = gpu_.Get(texture);
  int w = g.width, h = g.height;
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4), out(rows.size());
  glBindFramebuffer(GL_FRAMEBUFFER, g.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  size_t stride = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) std::copy_n(&rows[(h - 1 - y) * stride], stride, &out[y * stride]);
  texture->SetPixels(w, h, std::move(out));
}

// Stretches the screen image over the window, framebuffer 0, with linear filtering when the sizes
// differ. It leaves the window bound, so later GL drawing goes there.
void Renderer::BlitToWindow(int w, int h) const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.framebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, screen_.width(), screen_.height(), 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace render
