#pragma once
// A navigation agent: walks its object toward a destination along a path at its speed.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Kelmora {

class NavMeshAgent : public engine::Component {
  ENGINE_OBJECT(NavMeshAgent, engine::Component)

 public:
  float speed = 3.5f;
  float radius = 0.5f;
  bool isStopped = false;
  engine::Vector3 destination{0, 0, 0};
  std::vector<engine::Vector3> path;  // corners still ahead

  bool SetDestination(engine::Vector3 target);
  void ResetPath() { path.clear(); }
  bool hasPath() const { return !path.empty(); }
  engine::Vector3 position() const { return transform()->position(); }

  void Update() override;
  static void Reflect(engine::ClassBuilder<NavMeshAgent>& c);
};

}  // namespace Kelmora
