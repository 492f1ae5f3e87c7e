#pragma once
// Draws a world: cameras (with their sprites and camera canvases) into their targets, then the
// overlay canvases on the screen. The order is written down in docs/architecture.md ("Drawing").
// The screen is an offscreen framebuffer, so a window and a headless run draw the same pixels;
// a window is shown by copying it to the window's own framebuffer.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/graphics/render_model.h"
#include "render/batcher.h"
#include "render/gpu_cache.h"
#include "render/shader_programs.h"
#include "render/text_layout.h"

namespace engine {
class World;
class Mesh;
}  // namespace engine

namespace render {

struct FrameStats {
  int draw_calls = 0;
  size_t quads = 0;
  int cameras = 0;
  int canvases = 0;
  // Canvases drawn from their kept vertices (nothing they draw with changed) and rebuilt.
  int canvases_reused = 0;
  int canvases_rebuilt = 0;
  // Wall time spent handing the frame's batches to GL (uploads, state, draw calls), so benchmarks
  // can tell the CPU's own layout and batching apart from the driver's work.
  double submit_seconds = 0;
};

class Renderer {
 public:
  // Needs a current GL 3.3 core context. While it lives, Shader::isSupported asks it.
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Lays out the canvases and draws one frame of `width` x `height` pixels.
  void Render(engine::World& world, int width, int height);
  // The last frame as RGBA8, rows top to bottom.
  std::vector<uint8_t> ReadScreen() const;
  // Copies a render texture's GPU pixels into its engine pixels (rows top to bottom).
  void ReadTexture(const std::shared_ptr<engine::RenderTexture>& texture);
  // Copies the frame to the current context's window framebuffer of `w` x `h` pixels.
  void BlitToWindow(int w, int h) const;

  int width() const { return screen_.width(); }
  int height() const { return screen_.height(); }
  const FrameStats& stats() const { return stats_; }
  GpuCache& gpu() { return gpu_; }
  // GPU objects alive for textures, render textures and font pages (the renderer's own excluded).
  size_t live_texture_objects() const { return gpu_.live_objects(); }
  TextLayoutCache& text_cache() { return text_cache_; }
  // GL programs alive for shader passes (the default shaders' included once drawn).
  size_t live_programs() const { return programs_.live_programs(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  GpuCache gpu_;
  ShaderPrograms programs_;
  Batcher batcher_;
  OffscreenTarget screen_;
  TextLayoutCache text_cache_;
  FrameStats stats_;
  std::unordered_set<const engine::Texture2D*> warned_targets_;
  std::unordered_set<std::string> warned_fonts_;
  std::unordered_set<const engine::Mesh*> warned_meshes_;
};

}  // namespace render
