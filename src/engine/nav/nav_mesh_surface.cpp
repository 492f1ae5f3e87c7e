/*
 * Gathers the ground and obstacles of a surface in world XY, has NavMesh build a mesh from them,
 * and keeps a shared list of the surfaces that have one. Awake bakes once; later changes to fields
 * or obstacles count only after another Bake. Agents find their mesh through Active, which reads
 * that list.
 */
#include "engine/nav/nav_mesh_surface.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh_obstacle.h"
#include "engine/ui/event_system.h"

namespace engine {

ENGINE_DEFINE_TYPE(NavMeshSurface, "engine.NavMeshSurface")

namespace {

// Surfaces with a mesh, in the order they baked.
std::vector<NavMeshSurface*>& Baked() {
  // Holds plain pointers without ownership, so a surface has to leave the list before it dies;
  // OnDestroy sees to that.
  static std::vector<NavMeshSurface*> surfaces;
  return surfaces;
}

void CollectObstacles(const Transform* t, std::vector<std::vector<Vector2>>* out) {
  for (const Transform* child : t->children()) {
    // An inactive child is skipped together with everything below it. The surface's own object is
    // not searched, only its descendants.
    if (!child->gameObject()->activeInHierarchy()) continue;
    for (const auto& c : child->gameObject()->components())
      if (auto* o = Cast<NavMeshObstacle>(c.get())) out->push_back(o->Corners());
    CollectObstacles(child, out);
  }
}

// The box an object blocks in world XY: its 2D box collider, else its position and scale.
std::vector<Vector2> ListedObstacle(const GameObject& go) {
  const Transform* t = go.transform();
  if (auto* box = go.GetComponent<BoxCollider2D>()) return BoxCornersXY(*t, box->offset, box->size);
  // This fallback ignores rotation: position (3,1) with scale (2,4) blocks x 2 to 4 and y -1 to 3.
  const Vector3 p = t->position(), s = t->lossyScale();
  return {{p.x - s.x / 2, p.y - s.y / 2},
          {p.x + s.x / 2, p.y - s.y / 2},
          {p.x + s.x / 2, p.y + s.y / 2},
          {p.x - s.x / 2, p.y + s.y / 2}};
}

}  // namespace

bool NavMeshSurface::Bake() {
  NavMeshBuild build;
  build.cell_size = cellSize;
  build.agent_radius = agentRadius;
  auto world_xy = [&](float x, float y) {
    const Vector3 w = transform()->TransformPoint({x, y, 0});
    return Vector2{w.x, w.y};
  };
  // Without vertices the ground is a rectangle of `size` around the object, split along the
  // diagonal from corner 0 to 2.
  if (vertices.empty()) {
    const float hx = size.x / 2, hy = size.y / 2;
    build.ground_vertices = {world_xy(-hx, -hy), world_xy(hx, -hy), world_xy(hx, hy), world_xy(-hx, hy)};
    build.ground_triangles = {0, 1, 2, 0, 2, 3};
  } else {
    // Coordinates come in x, y pairs; an odd one at the end is ignored, so five numbers make two
    // points.
    for (size_t i = 0; i + 1 < vertices.size(); i += 2)
      build.ground_vertices.push_back(world_xy(vertices[i], vertices[i + 1]));
    build.ground_triangles = triangles;
  }
  CollectObstacles(transform(), &build.obstacles);
  for (const auto& h : obstacles)
    if (h) build.obstacles.push_back(ListedObstacle(*h));
  std::string error;
  auto mesh = NavMesh::Build(build, &error);
  auto& baked = Baked();
  // Removed first so that a surface is listed once, and a rebake moves it to the end. After a
  // failed bake it stays off the list and its old mesh is gone.
  baked.erase(std::remove(baked.begin(), baked.end(), this), baked.end());
  mesh_ = std::move(mesh);
  if (!mesh_) {
    Log::ErrorF("NavMeshSurface on '{}': {}", name(), error);
    return false;
  }
  baked.push_back(this);
  return true;
}

NavMeshSurface* NavMeshSurface::Active(const World& world) {
  const auto& baked = Baked();
  // Searched from the back, so the surface baked last in this world wins. Surfaces of other worlds
  // share the list and are passed over.
  for (auto it = baked.rbegin(); it != baked.rend(); ++it)
    if (&(*it)->world() == &world) return *it;
  return nullptr;
}

void NavMeshSurface::Awake() { Bake(); }

void NavMeshSurface::OnDestroy() {
  auto& baked = Baked();
  baked.erase(std::remove(baked.begin(), baked.end(), this), baked.end());
  mesh_.reset();
}

void NavMeshSurface::Reflect(ClassBuilder<NavMeshSurface>& c) {
  c.Field("size", &NavMeshSurface::size);
  c.Field("vertices", &NavMeshSurface::vertices);
  c.Field("triangles", &NavMeshSurface::triangles);
  c.Field("cellSize", &NavMeshSurface::cellSize);
  c.Field("agentRadius", &NavMeshSurface::agentRadius);
  c.Field("obstacles", &NavMeshSurface::obstacles);
  c.Method("Bake", &NavMeshSurface::Bake);
}

}  // namespace engine
