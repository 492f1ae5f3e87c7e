/*
 * Moves an object along its stored corners, spending a distance budget on each Update;
 * SetDestination replaces the whole path with one point.
 */
#include "battle/nav_agent.h"

#include <cmath>

#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(NavMeshAgent, "Kelmora.NavMeshAgent")

bool NavMeshAgent::SetDestination(engine::Vector3 target) {
  destination = target;
  // Without a navigation mesh the way is straight.
  path.assign(1, target);
  return true;
}

void NavMeshAgent::Update() {
  if (isStopped || path.empty()) return;
  float budget = speed * static_cast<float>(world().time().deltaTime);
  engine::Vector3 p = transform()->position();
  // Distance left over at a corner goes into the next leg: at speed 3.5 and 0.1 seconds the budget
  // is 0.35, so a corner 0.2 away leaves 0.15.
  while (!path.empty() && budget > 0) {
    engine::Vector3 d = path.front() - p;
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Also catches a corner at zero distance, so the division below never has a zero length.
    if (len <= budget) {
      p = path.front();
      budget -= len;
      path.erase(path.begin());
    } else {
      p = p + d * (budget / len);
      budget = 0;
    }
  }
  transform()->set_position(p);
}

void NavMeshAgent::Reflect(engine::ClassBuilder<NavMeshAgent>& c) {
  c.Field("speed", &NavMeshAgent::speed);
  c.Field("radius", &NavMeshAgent::radius);
  c.Field("isStopped", &NavMeshAgent::isStopped);
  c.Field("destination", &NavMeshAgent::destination);
  c.Method("SetDestination", &NavMeshAgent::SetDestination);
  c.Method("ResetPath", &NavMeshAgent::ResetPath);
}

}  // namespace Kelmora
