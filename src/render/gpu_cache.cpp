/*
 * Keeps GL objects in step with engine textures. Get and Cube look a texture up by its address,
 * check through the weak owner that the entry still belongs to it, and compare stored state such
 * as the revision to decide between reusing and remaking. Release zeroes an entry, so the code
 * after it treats it as empty. OffscreenTarget builds its own target with the same
 * BuildFramebuffer. Making or deleting objects, destructors included, needs the GL context
 * current, and creation leaves texture or framebuffer bindings changed.
 */
#include "render/gpu_cache.h"

#include <stdexcept>
#include <string>

#include "engine/assets/cubemap.h"
#include "engine/core/log.h"
#include "engine/graphics/render_model.h"

namespace render {

namespace {

// Leaves the texture bound, which BuildFramebuffer and white() rely on when they call glTexImage2D
// next. GL's default minifying filter expects mipmaps; with only level 0 supplied, the texture
// would be incomplete.
void SetSampling(GLuint tex) {
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Uploads six RGBA faces of `size` pixels into a new cube map.
GLuint MakeCube(int size, const uint8_t* const faces[6]) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_CUBE_MAP, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The six face targets have consecutive values in the order +X, -X, +Y, -Y, +Z, -Z, so `faces`
  // must follow that order.
  for (int f = 0; f < 6; ++f)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f), 0, GL_RGBA8, size, size, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, faces[f]);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    glTexParameteri(GL_TEXTURE_CUBE_MAP, axis, GL_CLAMP_TO_EDGE);
  return id;
}

}  // namespace

// Leaves the new framebuffer bound. Without `depth`, `*depth_stencil` is not written, so callers
// pass a variable that is already 0.
void BuildFramebuffer(int width, int height, GLuint* fbo, GLuint* color, GLuint* depth_stencil, bool depth) {
  glGenTextures(1, color);
  SetSampling(*color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  if (depth) {
    glGenRenderbuffers(1, depth_stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, *depth_stencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  }
  glGenFramebuffers(1, fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *color, 0);
  if (depth)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *depth_stencil);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    throw std::runtime_error("Failed to make a " + std::to_string(width) + "x" + std::to_string(height) +
                             " framebuffer: status " + std::to_string(status));
}

GpuCache::~GpuCache() { Clear(); }

void GpuCache::Release(GpuTexture& t) {
  if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
  if (t.depth_stencil) glDeleteRenderbuffers(1, &t.depth_stencil);
  if (t.texture) glDeleteTextures(1, &t.texture);
  t = {};
}

const GpuTexture& GpuCache::Get(const std::shared_ptr<engine::Texture2D>& tex) {
  auto [it, fresh] = entries_.try_emplace(tex.get());
  GpuTexture& g = it->second;
  // The same address may come back for a new texture once the old one died.
  if (!fresh && (g.owner.expired() || g.owner.lock() != tex)) Release(g);
  auto* rt = engine::Cast<engine::RenderTexture>(tex.get());
  bool target = rt != nullptr;
  bool depth = rt && rt->depth > 0;
  // The GL objects are kept while the size, and for a render texture the presence of depth, stay
  // the same. Otherwise they are released and the block below makes new ones.
  if (g.texture &&
      (g.width != tex->width() || g.height != tex->height() || (target && depth != (g.depth_stencil != 0))))
    Release(g);
  if (!g.texture) {
    g.owner = tex;
    g.width = tex->width();
    g.height = tex->height();
    g.render_target = target;
    if (target) {
      BuildFramebuffer(g.width, g.height, &g.framebuffer, &g.texture, &g.depth_stencil, depth);
      // Newly allocated storage has undefined contents, so the target is cleared to transparent
      // black.
      glBindFramebuffer(GL_FRAMEBUFFER, g.framebuffer);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      g.revision = tex->revision();
      return g;
    }
    glGenTextures(1, &g.texture);
    SetSampling(g.texture);
    g.revision = tex->revision() + 1;  // forces the first upload
  }
  // Render textures skip this: their pixels come from GL drawing, and an upload would overwrite
  // them.
  if (!target && g.revision != tex->revision()) {
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const void* data = tex->pixels().empty() ? nullptr : tex->pixels().data();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g.width, g.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    g.revision = tex->revision();
    ++uploads_;
  }
  // Bit 0 is set in each value, so the 0 of a new entry never matches and its modes get applied.
  // Repeat with point filtering gives 1 | 2 | 4 = 7; neither of them gives 1.
  int sampling = 1 | (tex->wrapMode == engine::TextureWrapMode::Repeat ? 2 : 0) |
                 (tex->filterMode == engine::FilterMode::Point ? 4 : 0);
  if (g.sampling != sampling) {
    glBindTexture(GL_TEXTURE_2D, g.texture);
    GLint wrap = sampling & 2 ? GL_REPEAT : GL_CLAMP_TO_EDGE, filter = sampling & 4 ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    g.sampling = sampling;
  }
  return g;
}

GLuint GpuCache::Cube(const std::shared_ptr<engine::Texture2D>& tex) {
  auto [it, fresh] = cubes_.try_emplace(tex.get());
  GpuTexture& g = it->second;
  if (!fresh && (g.owner.expired() || g.owner.lock() != tex)) {
    Release(g);
    // Release sets the revision to 0, which the new texture may have too, so `fresh` is what
    // prevents the early return below.
    fresh = true;
  }
  // A failed cut is remembered as well: the entry keeps the revision with texture 0, so later
  // calls return 0 here without cutting or warning again until the revision changes.
  if (!fresh && g.revision == tex->revision()) return g.texture;
  if (g.texture) glDeleteTextures(1, &g.texture);
  g.texture = 0;
  g.owner = tex;
  g.revision = tex->revision();
  engine::CubeFaces faces;
  if (std::string why = engine::CutCubeFaces(*tex, &faces); !why.empty()) {
    engine::Log::WarningF("Texture '{}' cannot be a cube map: {}", tex->name(), why);
    return 0;
  }
  const uint8_t* const data[6] = {faces.faces[0].data(), faces.faces[1].data(), faces.faces[2].data(),
                                  faces.faces[3].data(), faces.faces[4].data(), faces.faces[5].data()};
  g.texture = MakeCube(faces.size, data);
  g.width = g.height = faces.size;
  ++uploads_;
  return g.texture;
}

GLuint GpuCache::PlainCube(uint8_t level) {
  // A level not seen before is added as 0, which glGenTextures never hands out as a name.
  GLuint& id = plain_cubes_[level];
  if (!id) {
    const uint8_t px[4] = {level, level, level, 255};
    const uint8_t* const data[6] = {px, px, px, px, px, px};
    id = MakeCube(1, data);
  }
  return id;
}

GLuint GpuCache::white() {
  if (!white_) {
    const uint8_t px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    SetSampling(white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  }
  return white_;
}

void GpuCache::Collect() {
  for (auto* map : {&entries_, &cubes_})
    for (auto it = map->begin(); it != map->end();) {
      if (it->second.owner.expired()) {
        Release(it->second);
        it = map->erase(it);
      } else {
        ++it;
      }
    }
}

// The cache can be used again afterwards: names are dropped or zeroed, so the next request makes
// its object anew. `uploads_` keeps counting.
void GpuCache::Clear() {
  for (auto* map : {&entries_, &cubes_}) {
    for (auto& [key, t] : *map) Release(t);
    map->clear();
  }
  for (auto& [level, id] : plain_cubes_) glDeleteTextures(1, &id);
  plain_cubes_.clear();
  if (white_) glDeleteTextures(1, &white_);
  white_ = 0;
}

size_t GpuCache::live_objects() const {
  size_t n = (white_ ? 1 : 0) + plain_cubes_.size();
  for (const auto* map : {&entries_, &cubes_})
    for (const auto& [key, t] : *map)
      n += (t.texture ? 1 : 0) + (t.framebuffer ? 1 : 0) + (t.depth_stencil ? 1 : 0);
  return n;
}

OffscreenTarget::~OffscreenTarget() { Release(); }

void OffscreenTarget::Release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (depth_stencil_) glDeleteRenderbuffers(1, &depth_stencil_);
  if (color_) glDeleteTextures(1, &color_);
  fbo_ = color_ = depth_stencil_ = 0;
}

void OffscreenTarget::Resize(int width, int height) {
  // A target without a framebuffer is built even when the size matches. Any change of size
  // discards the old contents.
  if (fbo_ && width == w_ && height == h_) return;
  Release();
  w_ = width;
  h_ = height;
  BuildFramebuffer(width, height, &fbo_, &color_, &depth_stencil_);
}

}  // namespace render
