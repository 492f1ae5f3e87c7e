#pragma once
// Quads in submission order, merged into one draw call while texture, shader variant, stencil
// and blend state stay the same. A frame's vertices are uploaded with one buffer write and then
// the batches are replayed; the quad index buffer is built once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/gl.h"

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
  Off,   // no stencil test
  Test,  // draw where stencil == ref
  Push,  // where stencil == ref - 1, raise it to ref (a mask graphic)
  Pop,   // where stencil == ref, lower it to ref - 1 (undo a mask graphic)
};

struct DrawState {
  GLuint texture = 0;
  bool grey = false;
  StencilMode stencil = StencilMode::Off;
  uint8_t stencil_ref = 0;
  bool color_write = true;
  friend bool operator==(const DrawState&, const DrawState&) = default;
};

struct Batch {
  DrawState state;
  uint32_t first_quad = 0, quads = 0;
};

class Batcher {
 public:
  Batcher();
  ~Batcher();
  Batcher(const Batcher&) = delete;
  Batcher& operator=(const Batcher&) = delete;

  // Starts a frame on a target of `width` x `height` pixels.
  void Begin(int width, int height);
  // Four vertices: bottom-left, top-left, top-right, bottom-right (any convex order works).
  void AddQuad(const DrawState& state, const Vertex* four);
  // Uploads and draws everything added since Begin; returns the number of draw calls.
  int Flush();

  const std::vector<Batch>& batches() const { return batches_; }
  size_t quad_count() const { return vertices_.size() / 4; }

 private:
  void EnsureIndices(size_t quads);
  void Apply(const DrawState& s);
  GLuint program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
  GLint u_size_ = -1, u_tex_ = -1, u_grey_ = -1;
  size_t index_quads_ = 0, vbo_bytes_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<Vertex> vertices_;
  std::vector<Batch> batches_;
};

// Compiles and links the quad program; throws std::runtime_error with the driver's log on failure.
GLuint BuildQuadProgram();

}  // namespace render
