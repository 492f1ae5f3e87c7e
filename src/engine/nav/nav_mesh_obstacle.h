#pragma once
// A box that navigation meshes leave out: `size` around `center` in the object's local XY plane,
// turned and scaled with it. Read when the surface above it bakes.
#include "engine/core/component.h"

namespace engine {

class NavMeshObstacle : public Component {
  ENGINE_OBJECT(NavMeshObstacle, Component)

 public:
  Vector2 center{0, 0};
  Vector2 size{1, 1};

  // The four corners in world XY.
  std::vector<Vector2> Corners() const;
  static void Reflect(ClassBuilder<NavMeshObstacle>& c);
};

}  // namespace engine
