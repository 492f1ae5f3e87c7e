#include "render/gpu_cache.h"

#include <stdexcept>
#include <string>

#include "engine/graphics/render_model.h"

namespace render {

namespace {

void SetSampling(GLuint tex) {
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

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
  if (!target && g.revision != tex->revision()) {
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const void* data = tex->pixels().empty() ? nullptr : tex->pixels().data();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g.width, g.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    g.revision = tex->revision();
    ++uploads_;
  }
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
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner.expired()) {
      Release(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void GpuCache::Clear() {
  for (auto& [key, t] : entries_) Release(t);
  entries_.clear();
  if (white_) glDeleteTextures(1, &white_);
  white_ = 0;
}

size_t GpuCache::live_objects() const {
  size_t n = white_ ? 1 : 0;
  for (const auto& [key, t] : entries_)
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
  if (fbo_ && width == w_ && height == h_) return;
  Release();
  w_ = width;
  h_ = height;
  BuildFramebuffer(width, height, &fbo_, &color_, &depth_stencil_);
}

}  // namespace render
