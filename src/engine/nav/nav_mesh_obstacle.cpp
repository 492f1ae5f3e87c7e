/*
 * Gives an obstacle's box as four world points, each transformed separately so that rotation and
 * scale carry over.
 */
#include "engine/nav/nav_mesh_obstacle.h"

#include "engine/core/transform.h"

namespace engine {

ENGINE_DEFINE_TYPE(NavMeshObstacle, "engine.NavMeshObstacle")

std::vector<Vector2> BoxCornersXY(const Transform& t, Vector2 center, Vector2 size) {
  const float hx = size.x / 2, hy = size.y / 2;
  std::vector<Vector2> out;
  // The corners go round the box, as a polygon outline must; size (2,1) gives (-1,-0.5), (1,-0.5),
  // (1,0.5), (-1,0.5).
  for (Vector2 c : {Vector2{-hx, -hy}, Vector2{hx, -hy}, Vector2{hx, hy}, Vector2{-hx, hy}}) {
    const Vector3 w = t.TransformPoint({center.x + c.x, center.y + c.y, 0});
    out.push_back({w.x, w.y});
  }
  return out;
}

std::vector<Vector2> NavMeshObstacle::Corners() const { return BoxCornersXY(*transform(), center, size); }

void NavMeshObstacle::Reflect(ClassBuilder<NavMeshObstacle>& c) {
  c.Field("center", &NavMeshObstacle::center);
  c.Field("size", &NavMeshObstacle::size);
}

}  // namespace engine
