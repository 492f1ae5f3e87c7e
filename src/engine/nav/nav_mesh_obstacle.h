#pragma once
// A box that navigation meshes leave out: `size` around `center` in the object's local XY plane,
// turned and scaled with it. Read when the surface above it bakes.
#include <vector>

#include "engine/core/component.h"

namespace engine {

// The four corners in world XY of a box of `size` around `center` in the transform's local XY plane.
std::vector<Vector2> BoxCornersXY(const Transform& t, Vector2 center, Vector2 size);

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
