/*
 * Holds geometry for drawing and exposes it to scripts. Mesh edits made through its methods or
 * script properties raise a revision counter, which a drawing cache can compare, and Problem tells
 * whether the lists fit together. A MeshFilter swaps a shared mesh for a private copy when its own
 * mesh is asked for. Trails gather and drop their points once per LateUpdate, while lines are
 * given theirs. BuildStrip depends on none of these classes: it turns a list of 2D points into
 * coloured, textured quads.
 */
#include "engine/graphics/mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(Mesh, "engine.Mesh")
ENGINE_DEFINE_TYPE(MeshFilter, "engine.MeshFilter")
ENGINE_DEFINE_TYPE(MeshRenderer, "engine.MeshRenderer")
ENGINE_DEFINE_TYPE(LineRenderer, "engine.LineRenderer")
ENGINE_DEFINE_TYPE(TrailRenderer, "engine.TrailRenderer")

const std::vector<int>& Mesh::triangles() const { return submeshes_[0]; }

void Mesh::set_triangles(std::vector<int> t) {
  // Drops every other sub-mesh too. At least one sub-mesh exists at all times, which lets
  // triangles() read index 0 unchecked; keep that true in any new code that changes the list.
  submeshes_.assign(1, std::move(t));
  Touch();
}

// Fills one sub-mesh and leaves the others alone. Indices 0 to 255 are accepted, and the vertex
// numbers in the list are not checked here but in Problem.
void Mesh::SetTriangles(std::vector<int> t, int submesh) {
  if (submesh < 0 || submesh > 255) throw BindError("Mesh.SetTriangles: sub-mesh " + std::to_string(submesh));
  // Grow before assigning, since the slot may not exist yet. On a fresh mesh, sub-mesh 3 makes the
  // count 4, with 1 and 2 left empty. Growing can move the lists, so references from GetTriangles
  // do not outlive it.
  if (submeshes_.size() <= size_t(submesh)) submeshes_.resize(size_t(submesh) + 1);
  submeshes_[size_t(submesh)] = std::move(t);
  Touch();
}

const std::vector<int>& Mesh::GetTriangles(int submesh) const {
  // The result is a reference, so an index out of range needs an empty list that outlives the
  // call.
  static const std::vector<int> kNone;
  return submesh >= 0 && size_t(submesh) < submeshes_.size() ? submeshes_[size_t(submesh)] : kNone;
}

void Mesh::Clear() {
  vertices.clear();
  uv.clear();
  colors.clear();
  normals.clear();
  submeshes_.assign(1, {});
  Touch();
}

// Reports the first mismatch found and stops. Normals are not compared with the vertices, and a
// mesh with no vertices and no triangles passes.
std::string Mesh::Problem() const {
  if (!uv.empty() && uv.size() != vertices.size())
    return std::to_string(uv.size()) + " uv for " + std::to_string(vertices.size()) + " vertices";
  if (!colors.empty() && colors.size() != vertices.size())
    return std::to_string(colors.size()) + " colours for " + std::to_string(vertices.size()) + " vertices";
  for (size_t s = 0; s < submeshes_.size(); ++s) {
    const auto& t = submeshes_[s];
    // Each triangle takes three indices, so a list of 7 is reported.
    if (t.size() % 3)
      return "sub-mesh " + std::to_string(s) + " has " + std::to_string(t.size()) + " indices";
    // The negative test comes first because the cast to size_t would turn -1 into a huge number.
    for (int i : t)
      if (i < 0 || size_t(i) >= vertices.size())
        return "sub-mesh " + std::to_string(s) + " names vertex " + std::to_string(i) + " of " +
               std::to_string(vertices.size());
  }
  return "";
}

void Mesh::Reflect(ClassBuilder<Mesh>& c) {
  // Arrays from scripts replace the whole list, as the game's code writes them.
  c.Property(
      "vertices", [](Mesh& m) { return m.vertices; },
      [](Mesh& m, std::vector<Vector3> v) {
        // The list is a public field, so assigning it does not raise the revision by itself; each
        // setter here has to call Touch after it.
        m.vertices = std::move(v);
        m.Touch();
      });
  c.Property(
      "uv", [](Mesh& m) { return m.uv; },
      [](Mesh& m, std::vector<Vector2> v) {
        m.uv = std::move(v);
        m.Touch();
      });
  c.Property(
      "colors", [](Mesh& m) { return m.colors; },
      [](Mesh& m, std::vector<Color> v) {
        m.colors = std::move(v);
        m.Touch();
      });
  c.Property(
      "normals", [](Mesh& m) { return m.normals; },
      [](Mesh& m, std::vector<Vector3> v) {
        m.normals = std::move(v);
        m.Touch();
      });
  c.Property(
      "triangles", [](Mesh& m) { return m.triangles(); },
      [](Mesh& m, std::vector<int> t) { m.set_triangles(std::move(t)); });
  c.Property("subMeshCount", [](Mesh& m) { return m.subMeshCount(); });
  c.Property("vertexCount", [](Mesh& m) { return static_cast<int>(m.vertices.size()); });
  c.MethodFn("SetTriangles", [](Mesh& m, std::vector<int> t, int s) { m.SetTriangles(std::move(t), s); });
  c.MethodFn("GetTriangles", [](Mesh& m, int s) { return m.GetTriangles(s); });
  c.MethodFn("Clear", [](Mesh& m) { m.Clear(); });
  // Accepted from scripts, but these two calls change nothing, not even the revision.
  c.MethodFn("MarkDynamic", [](Mesh&) {});
  c.MethodFn("RecalculateBounds", [](Mesh&) {});
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
  // own_ equal to sharedMesh marks the private copy as current. Once sharedMesh is pointed at
  // another mesh, the next call copies that one and lets go of the earlier copy.
  if (!own_ || own_ != sharedMesh) {
    own_ = std::make_shared<Mesh>();
    if (sharedMesh) {
      own_->vertices = sharedMesh->vertices;
      own_->uv = sharedMesh->uv;
      own_->colors = sharedMesh->colors;
      own_->normals = sharedMesh->normals;
      // Runs at least once, as a mesh has at least one sub-mesh, so the copy's revision also moves
      // past 0 after the direct assignments above.
      for (int s = 0; s < sharedMesh->subMeshCount(); ++s) own_->SetTriangles(sharedMesh->GetTriangles(s), s);
      own_->set_name(sharedMesh->name() + " Instance");
    }
    // The copy takes the shared slot as well, so readers of sharedMesh see later edits and the
    // next call finds the two equal.
    sharedMesh = own_;
  }
  return own_;
}

void MeshFilter::Reflect(ClassBuilder<MeshFilter>& c) {
  c.Field("sharedMesh", &MeshFilter::sharedMesh);
  c.Property(
      "mesh", [](MeshFilter& f) { return f.mesh(); },
      [](MeshFilter& f, std::shared_ptr<Mesh> m) {
        // Setting both pointers makes the given mesh count as the filter's own, so reading `mesh`
        // back returns that same object, not a copy. After a null, the next read makes an empty
        // mesh.
        f.sharedMesh = m;
        f.own_ = std::move(m);
      });
}

void LineRenderer::set_positionCount(int n) {
  // The shift binds before the comparison: up to 1048576 points are allowed. Growing keeps the
  // existing points, shrinking drops those at the end.
  if (n < 0 || n > 1 << 20) throw BindError("LineRenderer.positionCount: " + std::to_string(n));
  positions.resize(size_t(n));
}

void LineRenderer::Reflect(ClassBuilder<LineRenderer>& c) {
  c.Property(
      "positionCount", [](LineRenderer& l) { return l.positionCount(); },
      [](LineRenderer& l, int n) { l.set_positionCount(n); });
  c.MethodFn("SetPosition", [](LineRenderer& l, int i, Vector3 p) {
    if (i < 0 || i >= l.positionCount())
      throw BindError("LineRenderer.SetPosition: index " + std::to_string(i) + " of " +
                      std::to_string(l.positionCount()));
    l.positions[size_t(i)] = p;
  });
  c.MethodFn("GetPosition", [](LineRenderer& l, int i) {
    return i >= 0 && i < l.positionCount() ? l.positions[size_t(i)] : Vector3{};
  });
  // Replaces the whole list, so positionCount becomes the length of the new one.
  c.MethodFn("SetPositions", [](LineRenderer& l, std::vector<Vector3> p) { l.positions = std::move(p); });
  c.Field("startWidth", &LineRenderer::startWidth);
  c.Field("endWidth", &LineRenderer::endWidth);
  c.Field("startColor", &LineRenderer::startColor);
  c.Field("endColor", &LineRenderer::endColor);
  c.Field("useWorldSpace", &LineRenderer::useWorldSpace);
  c.Field("textureMode", &LineRenderer::textureMode);
  // Reads the start width but writes both ends, so widths of 0.2 and 0.1 both become 0.5 after
  // setting 0.5.
  c.Property(
      "widthMultiplier", [](LineRenderer& l) { return l.startWidth; },
      [](LineRenderer& l, float w) { l.startWidth = l.endWidth = w; });
}

void TrailRenderer::LateUpdate() {
  World* world = World::Current();
  double now = world ? world->time().time : 0;
  // Runs before the `emitting` test so that an existing trail still fades out after emission
  // stops.
  std::erase_if(points_, [&](const Point& p) { return now - p.born > time; });
  if (!emitting) return;
  Vector3 at = transform()->position();
  if (!points_.empty()) {
    Vector3 d = at - points_.back().position;
    // Distance is measured from the last kept point, not from the last frame's position, so slow
    // movement adds up. At 0.03 per frame with a minimum of 0.05, the second frame is skipped and
    // the third, at 0.06, adds a point.
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < minVertexDistance) return;
  }
  points_.push_back({at, now});
}

void TrailRenderer::Reflect(ClassBuilder<TrailRenderer>& c) {
  c.Field("time", &TrailRenderer::time);
  c.Field("startWidth", &TrailRenderer::startWidth);
  c.Field("endWidth", &TrailRenderer::endWidth);
  c.Field("startColor", &TrailRenderer::startColor);
  c.Field("endColor", &TrailRenderer::endColor);
  c.Field("minVertexDistance", &TrailRenderer::minVertexDistance);
  c.Field("emitting", &TrailRenderer::emitting);
  c.MethodFn("Clear", [](TrailRenderer& t) { t.Clear(); });
  c.Property("positionCount", [](TrailRenderer& t) { return static_cast<int>(t.points().size()); });
}

namespace {
// Blends per channel without clamping t; alpha 1 to 0 at t = 0.25 gives 0.75.
Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

// Works in two passes: first the running length, then two edge vertices per point, from which the
// quads are joined. `out` is cleared first, so fewer than two points leave it empty.
void BuildStrip(const std::vector<Vector2>& pts, float start_width, float end_width, Color start_color,
                Color end_color, bool tile, std::vector<StripQuad>& out) {
  out.clear();
  if (pts.size() < 2) return;
  std::vector<float> along(pts.size(), 0);
  for (size_t i = 1; i < pts.size(); ++i) {
    float dx = pts[i].x - pts[i - 1].x, dy = pts[i].y - pts[i - 1].y;
    along[i] = along[i - 1] + std::sqrt(dx * dx + dy * dy);
  }
  float total = along.back();
  // Each point's two edge vertices, offset along the mean of its segments' normals.
  std::vector<Vector2> left(pts.size()), right(pts.size());
  std::vector<float> u(pts.size());
  std::vector<Color> col(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    // The direction at a point runs from its previous to its next neighbour; an end point stands
    // in for its missing one. For (0,0), (1,0), (1,1) the middle direction is (1,1), giving the
    // normal (-0.71, 0.71).
    Vector2 a = pts[i > 0 ? i - 1 : i], b = pts[i + 1 < pts.size() ? i + 1 : i];
    float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // Neighbours at the same place, as where a line doubles back, have no direction; the fixed
    // normal avoids dividing by zero.
    Vector2 n = len > 0 ? Vector2{-dy / len, dx / len} : Vector2{0, 1};
    // If all points coincide the total is 0, and the point's index gives the fraction instead.
    float t = total > 0 ? along[i] / total : float(i) / float(pts.size() - 1);
    float half = (start_width + (end_width - start_width) * t) / 2;
    left[i] = {pts[i].x + n.x * half, pts[i].y + n.y * half};
    right[i] = {pts[i].x - n.x * half, pts[i].y - n.y * half};
    // Tiled, u is the distance itself, so a strip 2.5 units long shows the texture 2.5 times;
    // stretched, it runs from 0 to 1.
    u[i] = tile ? along[i] : t;
    col[i] = Mix(start_color, end_color, t);
  }
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    StripQuad q;
    // Adjacent quads use the same edge vertices, so the strip has no gaps. For a line going
    // towards +x, left is the upper edge.
    q.p[0] = right[i], q.p[1] = left[i], q.p[2] = left[i + 1], q.p[3] = right[i + 1];
    q.uv[0] = {u[i], 0}, q.uv[1] = {u[i], 1}, q.uv[2] = {u[i + 1], 1}, q.uv[3] = {u[i + 1], 0};
    q.c[0] = q.c[1] = col[i];
    q.c[2] = q.c[3] = col[i + 1];
    out.push_back(q);
  }
}

}  // namespace engine
