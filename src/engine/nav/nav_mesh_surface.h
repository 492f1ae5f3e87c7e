#pragma once
// The walkable ground of a scene, baked into a navigation mesh when it wakes: a rectangle of
// `size` centred on the object (or the triangles given in `vertices`/`triangles`, in the object's
// local XY plane), minus every `NavMeshObstacle` below it, eroded by `agentRadius`. Agents in the
// same world walk on the surface baked last.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/nav/nav_mesh.h"

namespace engine {

class NavMeshSurface : public Component {
  ENGINE_OBJECT(NavMeshSurface, Component)

 public:
  Vector2 size{20, 20};
  std::vector<float> vertices;  // x, y pairs; empty: the rectangle of `size`
  std::vector<int> triangles;
  float cellSize = 0.1f;
  float agentRadius = 0.5f;

  // Builds the mesh again (after moving obstacles); false, logged, when it fails.
  bool Bake();
  const NavMesh* mesh() const { return mesh_.get(); }
  // The surface agents of `world` walk on, or null.
  static NavMeshSurface* Active(const World& world);

  void Awake() override;
  void OnDestroy() override;
  static void Reflect(ClassBuilder<NavMeshSurface>& c);

 private:
  std::unique_ptr<NavMesh> mesh_;
};

}  // namespace engine
