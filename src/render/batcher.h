#pragma once
// Quads in submission order, merged into one draw call while texture, shader, material, property
// block and stencil state stay the same. A frame's vertices are uploaded with one buffer write and
// then the batches are replayed, each once per pass of its shader with that pass's render state;
// the quad index buffer is built once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/material.h"
#include "render/gl.h"
#include "render/gpu_cache.h"
#include "render/shader_programs.h"

namespace render {

// Positions in target pixels (origin bottom-left); clip is (min x, min y, max x, max y) in the
// same pixels, tested per fragment so rectangle masks do not break batches.
struct Vertex {
  float x, y;
  float u, v;
  uint8_t r, g, b, a;
  float clip[4];
};

enum class StencilMode : uint8_t {
  Off,          // the pass's own stencil state, from its material
  Test,         // draw where stencil == ref
  Push,         // where stencil == ref - 1, raise it to ref (a mask graphic)
  Pop,          // where stencil == ref, lower it to ref - 1 (undo a mask graphic)
  MaskWrite,    // a sprite mask: set bit 0x80, draw no colour
  MaskClear,    // a sprite mask's range ends: clear bit 0x80 under it
  InsideMask,   // draw where bit 0x80 is set
  OutsideMask,  // draw where it is not
};

struct DrawState {
  GLuint texture = 0;
  const engine::Shader* shader = nullptr;
  const engine::Material* material = nullptr;  // null: the shader's defaults
  const engine::MaterialPropertyBlock* block = nullptr;
  uint32_t owner = 0;  // set for shaders of several passes: their quads batch within one renderer
  StencilMode stencil = StencilMode::Off;
  uint8_t stencil_ref = 0;
  bool color_write = true;
  int8_t pass = -1;  // -1: every pass in order; else only that one (Graphics.Blit)
  friend bool operator==(const DrawState&, const DrawState&) = default;
};

struct Batch {
  DrawState state;
  std::shared_ptr<engine::Shader> shader;
  uint32_t first_quad = 0, quads = 0;
};

class Batcher {
 public:
  // `fallback` draws what a shader that does not build would draw.
  Batcher(ShaderPrograms& programs, GpuCache& gpu, std::shared_ptr<engine::Shader> fallback);
  ~Batcher();
  Batcher(const Batcher&) = delete;
  Batcher& operator=(const Batcher&) = delete;

  // Starts a frame on a target of `width` x `height` pixels. `stencil_cleared`: the whole
  // stencil was cleared for these draws, so draws that never meet may share references.
  void Begin(int width, int height, bool stencil_cleared = false);
  // The frame's scaled game time and step, for the built-in time uniforms.
  void SetTime(float time, float delta) {
    time_ = time;
    delta_ = delta;
  }
  // Four vertices: bottom-left, top-left, top-right, bottom-right (any convex order works).
  // `shader` is the one state.shader points to.
  void AddQuad(const DrawState& state, const std::shared_ptr<engine::Shader>& shader, const Vertex* four);
  // The quads added since quad `first` (a quad_count() taken earlier) and their batches, as AddQuad
  // made them; Replay adds them again as those AddQuad calls would.
  void CopySince(size_t first, std::vector<Vertex>& vertices, std::vector<Batch>& batches) const;
  void Replay(const std::vector<Vertex>& vertices, const std::vector<Batch>& batches);
  // Uploads and draws everything added since Begin; returns the number of draw calls.
  int Flush();

  const std::vector<Batch>& batches() const { return batches_; }
  size_t quad_count() const { return vertices_.size() / 4; }

 private:
  // The program variant of a batch: its material's keywords and the switches that are on.
  const std::string* VariantKey(const Batch& b, std::string* scratch) const;
  void EnsureIndices(size_t quads);
  void ApplyStencil(const DrawState& s, const engine::PassState& pass);
  void ApplyPass(const Batch& b, const engine::ShaderPass& pass, const PassProgram& prog);
  GLuint DefaultTexture(const std::string& name);
  // The grey level of a cube property's default (white, black, grey or bump).
  static uint8_t DefaultLevel(const engine::ShaderProperty* p);
  ShaderPrograms& programs_;
  GpuCache& gpu_;
  std::shared_ptr<engine::Shader> fallback_;
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0, black_ = 0, grey_ = 0;
  size_t index_quads_ = 0, vbo_bytes_ = 0;
  int width_ = 0, height_ = 0;
  float time_ = 0, delta_ = 0;
  std::vector<Vertex> vertices_;
  std::vector<Batch> batches_;
  std::string variant_;
  bool share_stencil_ = false;
  uint8_t stencil_map_[256] = {};  // reference -> value drawn (see stencil_sharing.h)
};

}  // namespace render
