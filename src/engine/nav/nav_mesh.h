#pragma once
// A navigation mesh over the XY plane of a 2D scene, built with Recast and searched with Detour:
// walkable ground triangles, convex obstacles cut out of them, everything within the agent radius
// of an edge or an obstacle eroded, so a path of corners keeps an agent's centre clear. Positions
// keep their own z; the mesh ignores it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace engine {

struct NavMeshBuild {
  std::vector<Vector2> ground_vertices;
  std::vector<int> ground_triangles;            // three indices per triangle
  std::vector<std::vector<Vector2>> obstacles;  // convex polygons
  float cell_size = 0.1f;
  float agent_radius = 0.5f;
};

class NavMesh {
 public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Null with `error` saying what is wrong: no ground, an index out of range, a grid too large,
  // or ground that leaves nothing walkable.
  static std::unique_ptr<NavMesh> Build(const NavMeshBuild& input, std::string* error);

  // The nearest point of the mesh, or false when the mesh is empty.
  bool Nearest(Vector2 p, Vector2* out) const;
  // The corners from `from` to `to`, both moved to the nearest point of the mesh first; the last
  // corner is `to` when it is reachable, else the nearest reachable point. Empty without a path.
  std::vector<Vector2> FindPath(Vector2 from, Vector2 to) const;
  // Walkable polygons, for tests and debugging.
  int PolygonCount() const;

 private:
  NavMesh() = default;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  float extent_ = 1;  // half the size of the search box for the nearest polygon
};

}  // namespace engine
