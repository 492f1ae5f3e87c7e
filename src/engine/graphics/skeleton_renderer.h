#pragma once
// A world renderer of triangles that a component rebuilds every frame (skeletons): vertices in the
// object's local space, drawn in runs that share a texture and a shader (which carries the blend
// mode). Sorting comes from the renderer base; the runs' shaders draw it, not the material list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/graphics/render_model.h"
#include "engine/graphics/shader.h"

namespace engine {

struct MeshVertex {
  float x, y;  // local units
  float u, v;  // v = 0 at the texture's top
  uint8_t r, g, b, a;
};

struct MeshRun {
  std::shared_ptr<Texture2D> texture;
  std::shared_ptr<Shader> shader;
  uint32_t first_index = 0, index_count = 0;
};

class SkeletonRenderer : public Renderer {
  ENGINE_OBJECT(SkeletonRenderer, Renderer)

 public:
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // triangles
  std::vector<MeshRun> runs;

  void Clear() {
    vertices.clear();
    indices.clear();
    runs.clear();
  }
  static void Reflect(ClassBuilder<SkeletonRenderer>&) {}
};

}  // namespace engine
