#include "render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_text.h"
#include "render/quads.h"

namespace render {
namespace {

using engine::Vector2;

// x' = a x + c y + tx, y' = b x + d y + ty
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vector2 operator()(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  friend Affine operator*(const Affine& p, const Affine& l) {
    return {p.a * l.a + p.c * l.b, p.b * l.a + p.d * l.b,          p.a * l.c + p.c * l.d,
            p.b * l.c + p.d * l.d, p.a * l.tx + p.c * l.ty + p.tx, p.b * l.tx + p.d * l.ty + p.ty};
  }
  float scale() const { return std::sqrt(a * a + b * b); }
};

Affine LocalAffine(const engine::Transform& t) {
  engine::Quaternion q = t.localRotation();
  engine::Vector3 s = t.localScale(), p = t.localPosition();
  engine::Vector3 ex = q * engine::Vector3{s.x, 0, 0}, ey = q * engine::Vector3{0, s.y, 0};
  return {ex.x, ex.y, ey.x, ey.y, p.x, p.y};
}

Affine WorldAffine(const engine::Transform& t) {
  Affine m = LocalAffine(t);
  for (const engine::Transform* p = t.parent(); p; p = p->parent()) m = LocalAffine(*p) * m;
  return m;
}

constexpr int kDefaultQueue = 3000;

// A destroyed material draws as no material.
const engine::Material* Live(const engine::Material* m) { return m && !m->unloaded() ? m : nullptr; }

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

constexpr float kNoClip[4] = {-1e9f, -1e9f, 1e9f, 1e9f};

struct Target {
  int width, height;
};

// The camera's view: world units to target pixels.
Affine ViewAffine(const engine::Camera& cam, Target t) {
  float vw = t.width * cam.rect.width, vh = t.height * cam.rect.height;
  float k = cam.orthographicSize > 0 ? vh / (2 * cam.orthographicSize) : 1;
  engine::Vector3 p = cam.transform()->position();
  return {k, 0, 0, k, t.width * cam.rect.x + vw / 2 - p.x * k, t.height * cam.rect.y + vh / 2 - p.y * k};
}

struct Item {
  int layer, order;
  int queue;  // the material's render queue
  float distance;
  uint32_t seq;
  engine::SpriteRenderer* sprite;  // or
  engine::Canvas* canvas;
  Affine world;
};

constexpr int kOpaqueQueueEnd = 2500;

// Opaque queues first, by queue; then sorting layer and order, then queue, then distance.
bool DrawsBefore(const Item& x, const Item& y) {
  bool xo = x.queue <= kOpaqueQueueEnd, yo = y.queue <= kOpaqueQueueEnd;
  if (xo != yo) return xo;
  if (xo && x.queue != y.queue) return x.queue < y.queue;
  if (x.layer != y.layer) return x.layer < y.layer;
  if (x.order != y.order) return x.order < y.order;
  if (x.queue != y.queue) return x.queue < y.queue;
  if (x.distance != y.distance) return x.distance > y.distance;  // far first
  return x.seq < y.seq;
}

}  // namespace

struct Renderer::Impl {
  Renderer& r;
  explicit Impl(Renderer& owner) : r(owner) {}

  // Collected once per frame, in hierarchy order.
  std::vector<engine::Camera*> cameras;
  std::vector<Item> sprites;
  std::vector<engine::Canvas*> canvases;  // sorting units: root canvases and overriding ones
  std::vector<LocalQuad> scratch;
  uint32_t seq = 0;
  // While a mask graphic is drawn, its stencil operation replaces the usual one.
  struct Forced {
    bool on = false;
    StencilMode mode = StencilMode::Off;
    uint8_t ref = 0;
    bool color_write = true;
  } forced;

  struct Paint {
    float alpha = 1;
    float clip[4] = {kNoClip[0], kNoClip[1], kNoClip[2], kNoClip[3]};
    int stencil = 0;
  };

  void Collect(engine::GameObject* go, const Affine& parent) {
    if (!go->activeSelf()) return;
    Affine m = parent * LocalAffine(*go->transform());
    static const engine::TypeInfo& sprite_type = engine::SpriteRenderer::StaticType();
    static const engine::TypeInfo& camera_type = engine::Camera::StaticType();
    static const engine::TypeInfo& canvas_type = engine::Canvas::StaticType();
    for (const auto& c : go->components()) {
      if (!c->enabled()) continue;
      const engine::TypeInfo* t = &c->GetType();
      if (t == &sprite_type) {
        auto* s = static_cast<engine::SpriteRenderer*>(c.get());
        if (!s->sprite || !s->sprite->texture) continue;
        const engine::Material* mat = Live(s->sharedMaterial.get());
        sprites.push_back({engine::SortingLayer::GetLayerValueFromName(s->sortingLayerName), s->sortingOrder,
                           mat ? mat->queue() : kDefaultQueue, go->transform()->position().z, seq++, s,
                           nullptr, m});
      } else if (t == &camera_type) {
        cameras.push_back(static_cast<engine::Camera*>(c.get()));
      } else if (t == &canvas_type) {
        auto* cv = static_cast<engine::Canvas*>(c.get());
        if (cv->isRootCanvas() || cv->overrideSorting) canvases.push_back(cv);
      }
    }
    for (engine::Transform* child : go->transform()->children()) Collect(child->gameObject(), m);
  }

  void Quad(DrawState st, const Affine& m, const LocalQuad& q, engine::Color col, const float clip[4]) {
    if (forced.on) {
      st.stencil = forced.mode;
      st.stencil_ref = forced.ref;
      st.color_write = forced.color_write;
    }
    Vertex v[4];
    uint8_t cr = Byte(col.r), cg = Byte(col.g), cb = Byte(col.b), ca = Byte(col.a);
    for (int i = 0; i < 4; ++i) {
      Vector2 p = m(q.p[i]);
      v[i] = {p.x, p.y, q.uv[i].x, q.uv[i].y, cr, cg, cb, ca, {clip[0], clip[1], clip[2], clip[3]}};
    }
    r.batcher_.AddQuad(st, shader, v);
  }

  // The shader of the quads StateFor was last asked for.
  std::shared_ptr<engine::Shader> shader;
  std::shared_ptr<engine::Shader> default_sprite = engine::Shader::Find("Sprites/Default");
  std::shared_ptr<engine::Shader> default_ui = engine::Shader::Find("UI/Default");

  DrawState StateFor(GLuint texture, const engine::Material* mat, const Paint& p, bool world_sprite = false,
                     const engine::MaterialPropertyBlock* block = nullptr, uint32_t owner = 0) {
    DrawState s;
    s.texture = texture;
    mat = Live(mat);
    shader = mat ? mat->shader() : nullptr;
    if (!shader) shader = world_sprite ? default_sprite : default_ui;
    s.shader = shader.get();
    s.material = mat;
    s.block = block;
    // Several passes draw one renderer at a time, so a later pass never covers another's earlier one.
    if (shader->passCount() > 1) s.owner = owner;
    if (p.stencil > 0) {
      s.stencil = StencilMode::Test;
      s.stencil_ref = static_cast<uint8_t>(p.stencil);
    }
    return s;
  }

  GLuint TextureOf(const std::shared_ptr<engine::Texture2D>& t, bool* bottom_up) {
    if (!t || t->width() <= 0 || t->height() <= 0) {
      *bottom_up = false;
      return r.gpu_.white();
    }
    // Runs of quads mostly share a texture: skip the cache lookup for a repeat.
    if (t.get() == last_tex && t->revision() == last_revision) {
      *bottom_up = last_bottom_up;
      return last_id;
    }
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

  void EmitSprite(const Item& it) {
    engine::SpriteRenderer& s = *it.sprite;
    const engine::Sprite& sp = *s.sprite;
    bool bottom_up = false;
    std::shared_ptr<engine::Texture2D> tex = sp.texture;
    if (const engine::Material* mat = Live(s.sharedMaterial.get()))
      if (auto mt = mat->GetTexture("_MainTex")) tex = mt;
    GLuint id = TextureOf(tex, &bottom_up);
    UvRect uv = SpriteUv(sp, bottom_up);
    Paint p;
    DrawState st = StateFor(id, s.sharedMaterial.get(), p, true, s.propertyBlock(), it.seq + 1);
    engine::Color col = s.color;
    engine::Rect bounds = s.LocalBounds();
    scratch.clear();
    bool border = sp.border[0] > 0 || sp.border[1] > 0 || sp.border[2] > 0 || sp.border[3] > 0;
    if (s.drawMode == engine::SpriteDrawMode::Sliced && border && sp.pixelsPerUnit > 0) {
      float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
      float dv = uv.v1 > uv.v0 ? 1 : -1;
      float units[4],
          uvb[4] = {sp.border[0] / tw, dv * sp.border[1] / th, sp.border[2] / tw, dv * sp.border[3] / th};
      for (int i = 0; i < 4; ++i) units[i] = sp.border[i] / sp.pixelsPerUnit;
      SlicedQuads(bounds, uv, units, uvb, true, scratch);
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
    UvRect uv = bottom_up ? UvRect{u.x, u.y, u.x + u.width, u.y + u.height}
                          : UvRect{u.x, 1 - u.y, u.x + u.width, 1 - (u.y + u.height)};
    engine::Color col = img.color;
    col.a *= p.alpha;
    Quad(StateFor(id, img.material.get(), p), m, RectQuad(rt->rect(), uv), col, p.clip);
  }

  void EmitText(engine::Text& text, const Affine& m, const Paint& p) {
    auto* rt = text.rectTransform();
    if (!rt || text.text.empty() || text.color.a * p.alpha <= 0) return;
    TextSettings s = TextSettings::From(text, rt->rect(), m.scale());
    const TextMesh* mesh = nullptr;
    try {
      mesh = &r.text_cache_.Get(text.GetInstanceID(), text.text, s);
    } catch (const std::exception& e) {
      // A font that cannot be opened draws nothing; say so once per font, not every frame.
      if (r.warned_fonts_.insert(s.font).second)
        engine::Log::WarningF("Text '{}': {}", text.name(), e.what());
      return;
    }
    for (const GlyphQuad& g : mesh->glyphs) {
      bool bottom_up = false;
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

  void EmitNode(engine::GameObject* go, const Affine& m, Paint p, bool unit_root) {
    if (!go->activeSelf()) return;
    if (!unit_root)
      if (auto* cv = go->GetComponent<engine::Canvas>(); cv && cv->enabled() && cv->overrideSorting) return;
    if (auto* group = go->GetComponent<engine::CanvasGroup>(); group && group->enabled())
      p.alpha = (group->ignoreParentGroups ? 1 : p.alpha) * group->alpha;
    engine::Mask* mask = go->GetComponent<engine::Mask>();
    engine::Graphic* mask_graphic = nullptr;
    if (mask && mask->enabled()) mask_graphic = go->GetComponent<engine::Graphic>();
    for (const auto& c : go->components()) {
      if (!c->enabled()) continue;
      auto* g = engine::Cast<engine::Graphic>(c.get());
      if (!g) continue;
      if (g == mask_graphic && p.stencil < 255) {
        // Raise the stencil where the mask's opaque pixels are; children test against it.
        DrawDirect(g, m, p, StencilMode::Push, p.stencil + 1, mask->showMaskGraphic);
      } else {
        EmitGraphic(g, m, p);
      }
    }
    Paint inner = p;
    if (mask_graphic && p.stencil < 255) inner.stencil = p.stencil + 1;
    if (auto* rm = go->GetComponent<engine::RectMask2D>(); rm && rm->enabled())
      if (auto* rt = go->GetComponent<engine::RectTransform>()) {
        engine::Rect rr = rt->rect();
        Vector2 c[4] = {m({rr.x, rr.y}), m({rr.x, rr.y + rr.height}), m({rr.x + rr.width, rr.y + rr.height}),
                        m({rr.x + rr.width, rr.y})};
        float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}),
              x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
        float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}),
              y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
        inner.clip[0] = std::max(inner.clip[0], x0);
        inner.clip[1] = std::max(inner.clip[1], y0);
        inner.clip[2] = std::min(inner.clip[2], x1);
        inner.clip[3] = std::min(inner.clip[3], y1);
      }
    for (engine::Transform* child : go->transform()->children())
      EmitNode(child->gameObject(), m * LocalAffine(*child), inner, false);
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

  void EmitCanvas(engine::Canvas* cv, const Affine& view) {
    EmitNode(cv->gameObject(), view * WorldAffine(*cv->transform()), UnitPaint(cv), true);
    ++r.stats_.canvases;
  }

  void BeginTarget(GLuint fbo, Target t) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, t.width, t.height);
    r.batcher_.Begin(t.width, t.height);
  }

  void EndTarget() {
    r.stats_.quads += r.batcher_.quad_count();
    r.stats_.draw_calls += r.batcher_.Flush();
  }
};

Renderer::Renderer()
    : impl_(std::make_unique<Impl>(*this)),
      batcher_(programs_, gpu_, engine::Shader::Find("Sprites/Default")) {
  InstallTextMeasurer();
  engine::Shader::SetSupportCheck([this](const engine::Shader& s) { return programs_.Check(s); });
}

Renderer::~Renderer() { engine::Shader::SetSupportCheck(nullptr); }

void Renderer::Render(engine::World& world, int width, int height) {
  Impl& im = *impl_;
  stats_ = {};
  batcher_.SetTime(static_cast<float>(world.time().time), static_cast<float>(world.time().deltaTime));
  screen_.Resize(std::max(1, width), std::max(1, height));
  im.cameras.clear();
  im.sprites.clear();
  im.canvases.clear();
  im.seq = 0;
  im.last_tex = nullptr;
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

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindFramebuffer(GL_FRAMEBUFFER, screen_.framebuffer());
  glViewport(0, 0, screen.width, screen.height);
  glClearColor(0, 0, 0, 1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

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
    im.BeginTarget(fbo, t);
    int vx = static_cast<int>(t.width * cam->rect.x), vy = static_cast<int>(t.height * cam->rect.y);
    int vw = static_cast<int>(t.width * cam->rect.width), vh = static_cast<int>(t.height * cam->rect.height);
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
      if (cam->Draws(s.sprite->sortingLayerID())) {
        Item it = s;
        it.world = view * s.world;
        it.distance = s.distance - cam_z;
        items.push_back(it);
      }
    for (engine::Canvas* cv : im.canvases) {
      engine::Canvas* root = cv->rootCanvas();
      // World-space canvases are in the scene like sprites: every camera that draws their layer sees them.
      bool world_space =
          root->renderMode == engine::RenderMode::WorldSpace && cam->Draws(cv->sortingLayerID());
      if (!world_space &&
          (root->renderMode != engine::RenderMode::ScreenSpaceCamera || root->worldCamera.get() != cam))
        continue;
      float distance = world_space ? cv->transform()->position().z - cam_z : root->planeDistance;
      items.push_back({engine::SortingLayer::GetLayerValueFromName(cv->sortingLayerName), cv->sortingOrder,
                       kDefaultQueue, distance, im.seq++, nullptr, cv, view});
    }
    std::stable_sort(items.begin(), items.end(), DrawsBefore);
    for (const Item& it : items) {
      if (it.sprite)
        im.EmitSprite(it);
      else
        im.EmitCanvas(it.canvas, it.world);
    }
    im.EndTarget();
  }

  // Overlay canvases (and camera canvases without a camera) on top of everything.
  items.clear();
  for (engine::Canvas* cv : im.canvases) {
    engine::Canvas* root = cv->rootCanvas();
    bool overlay = root->renderMode == engine::RenderMode::ScreenSpaceOverlay ||
                   (root->renderMode == engine::RenderMode::ScreenSpaceCamera && !root->worldCamera.get());
    if (!overlay) continue;
    items.push_back({engine::SortingLayer::GetLayerValueFromName(cv->sortingLayerName), cv->sortingOrder,
                     kDefaultQueue, 0, im.seq++, nullptr, cv, Affine{}});
  }
  std::stable_sort(items.begin(), items.end(), DrawsBefore);
  im.BeginTarget(screen_.framebuffer(), screen);
  for (const Item& it : items) im.EmitCanvas(it.canvas, it.world);
  im.EndTarget();

  text_cache_.Sweep();
  gpu_.Collect();
  programs_.Collect();
}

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

void Renderer::BlitToWindow(int w, int h) const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.framebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, screen_.width(), screen_.height(), 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace render
