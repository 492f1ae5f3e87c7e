#pragma once
// Geometry renderers: a mesh (vertices, uv, colours, normals, triangles in sub-meshes) drawn by a
// MeshRenderer from its MeshFilter, lines through points, and trails left by a moving object.
// Cameras are orthographic, so normals are kept for shaders and scripts but do not light anything.
#include <memory>
#include <vector>

#include "engine/graphics/render_model.h"

namespace engine {

class Mesh : public Object {
  ENGINE_OBJECT(Mesh, Object)

 public:
  std::vector<Vector3> vertices;
  std::vector<Vector2> uv;    // empty, or one per vertex
  std::vector<Color> colors;  // empty (white), or one per vertex
  std::vector<Vector3> normals;

  // Sub-mesh 0's triangles (three vertex indices each); setting them makes a single sub-mesh.
  const std::vector<int>& triangles() const;
  void set_triangles(std::vector<int> t);
  int subMeshCount() const { return static_cast<int>(submeshes_.size()); }
  void SetTriangles(std::vector<int> t, int submesh);
  const std::vector<int>& GetTriangles(int submesh) const;
  void Clear();
  // Bumped on every change, so a drawing cache can tell.
  uint64_t revision() const { return revision_; }
  void Touch() { ++revision_; }
  // Why the mesh cannot be drawn ("" when it can): a triangle naming a missing vertex, or uv /
  // colours of another length than the vertices.
  std::string Problem() const;

  static void Reflect(ClassBuilder<Mesh>& c);

 private:
  std::vector<std::vector<int>> submeshes_{{}};
  uint64_t revision_ = 0;
};

class MeshFilter : public Component {
  ENGINE_OBJECT(MeshFilter, Component)

 public:
  std::shared_ptr<Mesh> sharedMesh;
  // The filter's own mesh: a copy of the shared one made on first use (a new mesh when none).
  std::shared_ptr<Mesh> mesh();
  static void Reflect(ClassBuilder<MeshFilter>& c);

 private:
  std::shared_ptr<Mesh> own_;
};

// Draws its object's MeshFilter mesh: sub-mesh i with material i; materials beyond the last
// sub-mesh draw the last sub-mesh again.
class MeshRenderer : public Renderer {
  ENGINE_OBJECT(MeshRenderer, Renderer)

 public:
  static void Reflect(ClassBuilder<MeshRenderer>& c) {}
};

enum class LineTextureMode { Stretch = 0, Tile = 1 };

// A strip through points with a width and colour from start to end. Points are in world units,
// or in the object's space when `useWorldSpace` is false.
class LineRenderer : public Renderer {
  ENGINE_OBJECT(LineRenderer, Renderer)

 public:
  std::vector<Vector3> positions;
  float startWidth = 0.1f, endWidth = 0.1f;
  Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 1};
  bool useWorldSpace = true;
  LineTextureMode textureMode = LineTextureMode::Stretch;

  int positionCount() const { return static_cast<int>(positions.size()); }
  void set_positionCount(int n);
  static void Reflect(ClassBuilder<LineRenderer>& c);
};

// A strip behind a moving object: a point every `minVertexDistance` of travel, each kept `time`
// seconds of game time; the newest end has the start width and colour.
class TrailRenderer : public Renderer {
  ENGINE_OBJECT(TrailRenderer, Renderer)

 public:
  float time = 1;
  float startWidth = 0.1f, endWidth = 0;
  Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 0};
  float minVertexDistance = 0.05f;
  bool emitting = true;

  struct Point {
    Vector3 position;
    double born;
  };
  // Oldest first; the object's current position is drawn as the newest end.
  const std::vector<Point>& points() const { return points_; }
  void Clear() { points_.clear(); }
  void LateUpdate() override;
  static void Reflect(ClassBuilder<TrailRenderer>& c);

 private:
  std::vector<Point> points_;
};

// The strip of a polyline with widths and colours along it: two vertices per point, as quads
// (bottom-left, top-left, top-right, bottom-right) in the points' space. `tile` repeats the
// texture once per unit of length instead of stretching it.
struct StripQuad {
  Vector2 p[4];
  Vector2 uv[4];
  Color c[4];
};
void BuildStrip(const std::vector<Vector2>& points, float start_width, float end_width, Color start_color,
                Color end_color, bool tile, std::vector<StripQuad>& out);

}  // namespace engine
