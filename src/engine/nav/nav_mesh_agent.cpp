/*
 * Plans a path on the active mesh and walks it in straight segments. SetDestination fills
 * `corners_` with the points still ahead, and Update moves the object towards the front one,
 * removing corners as it passes them. An empty list means there is no path. The corners are
 * copies, so a later bake neither invalidates nor replans them.
 */
#include "engine/nav/nav_mesh_agent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_mesh_surface.h"

namespace engine {

ENGINE_DEFINE_TYPE(NavMeshAgent, "engine.NavMeshAgent")

namespace {

// Looked up for each call and not kept, because a new bake replaces the surface's mesh and frees
// the old one.
const NavMesh* ActiveMesh(const World& world) {
  const NavMeshSurface* s = NavMeshSurface::Active(world);
  return s ? s->mesh() : nullptr;
}

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// The target is stored and the old path dropped even when this returns false. `current_speed_` is
// kept, so a new target given on the move does not restart the acceleration.
bool NavMeshAgent::SetDestination(Vector3 target) {
  destination_ = target;
  corners_.clear();
  const NavMesh* mesh = ActiveMesh(world());
  if (!mesh) return false;
  const Vector3 p = transform()->position();
  corners_ = mesh->FindPath({p.x, p.y}, {target.x, target.y});
  // The path starts where the agent stands (or the mesh point nearest it): walk from the next one.
  if (!corners_.empty()) corners_.erase(corners_.begin());
  if (corners_.empty()) {
    // Already there, or no way: a path that is its own end arrives at once.
    Vector2 end;
    if (!mesh->Nearest({target.x, target.y}, &end)) return false;
    corners_.push_back(end);
  }
  return true;
}

void NavMeshAgent::ResetPath() {
  corners_.clear();
  velocity_ = {};
  current_speed_ = 0;
}

float NavMeshAgent::remainingDistance() const {
  if (corners_.empty()) return 0;
  const Vector3 p = transform()->position();
  // From (0,0) with corners (3,0) and (3,4) this gives 3, and the loop adds 4 for a total of 7.
  float d = Distance({p.x, p.y}, corners_.front());
  for (size_t i = 1; i < corners_.size(); ++i) d += Distance(corners_[i - 1], corners_[i]);
  return d;
}

void NavMeshAgent::Warp(Vector3 position) {
  ResetPath();
  transform()->set_position(position);
}

bool NavMeshAgent::isOnNavMesh() const {
  const NavMesh* mesh = ActiveMesh(world());
  if (!mesh) return false;
  const Vector3 p = transform()->position();
  Vector2 nearest;
  // The mesh is eroded, so an object on the ground but within the agent radius of its edge counts
  // as off it.
  return mesh->Nearest({p.x, p.y}, &nearest) && Distance(nearest, {p.x, p.y}) < 0.01f;
}

void NavMeshAgent::Update() {
  // Stopping keeps the corners and `current_speed_`, so clearing `isStopped` resumes the same
  // path.
  if (corners_.empty() || isStopped) {
    velocity_ = {};
    return;
  }
  const Vector3 p = transform()->position();
  const float remaining = remainingDistance() - stoppingDistance;
  if (remaining <= 0) {
    ResetPath();
    return;
  }
  const float dt = static_cast<float>(world().time().deltaTime);
  // Also guards the division by `dt` that yields the velocity.
  if (dt <= 0) return;
  current_speed_ = std::min(speed, current_speed_ + acceleration * dt);
  // Braking: no faster than lets the agent stop at the end with its acceleration.
  if (autoBraking && acceleration > 0)
    current_speed_ = std::min(current_speed_, std::sqrt(2 * acceleration * remaining));
  float step = std::min(current_speed_ * dt, remaining);
  const Vector2 start{p.x, p.y};
  Vector2 at = start;
  // One step may pass several corners: with a step of 0.07 and a corner 0.05 away, the remaining
  // 0.02 goes towards the next. A repeated corner has distance 0 and takes the first branch, so
  // `step / d` never divides by zero.
  while (step > 0 && !corners_.empty()) {
    const float d = Distance(at, corners_.front());
    if (d <= step) {
      at = corners_.front();
      step -= d;
      if (corners_.size() == 1 && stoppingDistance <= 0) {
        corners_.clear();  // exactly on the destination's point
        break;
      }
      corners_.erase(corners_.begin());
    } else {
      at = at + (corners_.front() - at) * (step / d);
      step = 0;
    }
  }
  // Taken from the actual displacement, so a frame that cuts round a corner reports less than the
  // walking speed.
  velocity_ = {(at.x - start.x) / dt, (at.y - start.y) / dt, 0};
  transform()->set_position({at.x, at.y, p.z});
  if (corners_.empty()) current_speed_ = 0;
}

void NavMeshAgent::Reflect(ClassBuilder<NavMeshAgent>& c) {
  c.Field("speed", &NavMeshAgent::speed);
  c.Field("acceleration", &NavMeshAgent::acceleration);
  c.Field("stoppingDistance", &NavMeshAgent::stoppingDistance);
  c.Field("radius", &NavMeshAgent::radius);
  c.Field("autoBraking", &NavMeshAgent::autoBraking);
  c.Field("isStopped", &NavMeshAgent::isStopped);
  // Assigning this property plans a path, since its setter calls SetDestination.
  c.Property("destination", &NavMeshAgent::destination, &NavMeshAgent::set_destination);
  c.Property("hasPath", &NavMeshAgent::hasPath);
  c.Property("remainingDistance", &NavMeshAgent::remainingDistance);
  c.Property("velocity", &NavMeshAgent::velocity);
  c.Property("isOnNavMesh", &NavMeshAgent::isOnNavMesh);
  c.Method("SetDestination", &NavMeshAgent::SetDestination);
  c.Method("ResetPath", &NavMeshAgent::ResetPath);
  c.Method("Warp", &NavMeshAgent::Warp);
}

}  // namespace engine
