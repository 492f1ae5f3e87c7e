#pragma once
// GPU copies of engine textures. Each texture is uploaded once and again only when its revision
// changes; a render texture also gets a framebuffer with a stencil buffer. The cache holds only
// weak references: once nothing else holds a texture, `Collect()` deletes its GPU objects.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/assets/texture.h"
#include "render/gl.h"

namespace render {

struct GpuTexture {
  GLuint texture = 0;
  GLuint framebuffer = 0;    // render textures only
  GLuint depth_stencil = 0;  // render textures only
  int width = 0, height = 0;
  uint64_t revision = 0;
  bool render_target = false;  // its rows are bottom-up, as GL draws them
  int sampling = 0;            // the wrap and filter modes applied (bits), to notice a change
  std::weak_ptr<engine::Texture2D> owner;
};

class GpuCache {
 public:
  GpuCache() = default;
  ~GpuCache();
  GpuCache(const GpuCache&) = delete;
  GpuCache& operator=(const GpuCache&) = delete;

  // Uploads (or re-uploads) as needed; render textures get their framebuffer.
  const GpuTexture& Get(const std::shared_ptr<engine::Texture2D>& texture);
  // The texture as a GL cube map (engine/assets/cubemap.h), made again when its revision changes;
  // 0 when it is not laid out as one (named once in a warning).
  GLuint Cube(const std::shared_ptr<engine::Texture2D>& texture);
  // A 1x1 cube map of one grey level (0..255), made on first use.
  GLuint PlainCube(uint8_t level);
  // The 1x1 white texture used for untextured quads.
  GLuint white();
  // Deletes the GPU objects of textures nobody holds any more.
  void Collect();
  void Clear();

  // Live GPU objects made by this cache (textures, framebuffers, renderbuffers).
  size_t live_objects() const;
  size_t uploads() const { return uploads_; }

 private:
  void Release(GpuTexture& t);
  std::unordered_map<const engine::Texture2D*, GpuTexture> entries_;
  std::unordered_map<const engine::Texture2D*, GpuTexture> cubes_;  // `texture` 0: not a cube map
  std::unordered_map<uint8_t, GLuint> plain_cubes_;
  GLuint white_ = 0;
  size_t uploads_ = 0;
};

// A colour + stencil framebuffer of a given size (the headless "screen").
class OffscreenTarget {
 public:
  OffscreenTarget() = default;
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
  void Resize(int width, int height);
  GLuint framebuffer() const { return fbo_; }
  int width() const { return w_; }
  int height() const { return h_; }
  size_t live_objects() const { return fbo_ ? 3 : 0; }

 private:
  void Release();
  GLuint fbo_ = 0, color_ = 0, depth_stencil_ = 0;
  int w_ = 0, h_ = 0;
};

// Makes a colour texture plus (with `depth`) a depth-stencil renderbuffer into a complete
// framebuffer; throws std::runtime_error when the driver refuses it.
void BuildFramebuffer(int width, int height, GLuint* fbo, GLuint* color, GLuint* depth_stencil,
                      bool depth = true);

}  // namespace render
