#pragma once
// Walks its object along the active navigation mesh's path to a destination, each frame at up to
// `speed` units a second (speeding up by `acceleration`, braking into the last corner), in the XY
// plane; z stays as it is. It stops `stoppingDistance` short of the destination, exactly on it
// when that is 0. A destination off the mesh is replaced by the nearest reachable point.
#include <vector>

#include "engine/core/component.h"

namespace engine {

class NavMeshAgent : public Component {
  ENGINE_OBJECT(NavMeshAgent, Component)

 public:
  float speed = 3.5f;
  float acceleration = 8;
  float stoppingDistance = 0;
  float radius = 0.5f;  // kept for scripts; the mesh is eroded by its surface's agent radius
  bool autoBraking = true;
  bool isStopped = false;

  // False (and no path) when there is no mesh or no way there.
  bool SetDestination(Vector3 target);
  Vector3 destination() const { return destination_; }
  void set_destination(Vector3 target) { SetDestination(target); }
  void ResetPath();
  bool hasPath() const { return !corners_.empty(); }
  // Along the remaining corners; 0 without a path.
  float remainingDistance() const;
  Vector3 velocity() const { return velocity_; }
  // Moves the object at once, dropping the path.
  void Warp(Vector3 position);
  bool isOnNavMesh() const;
  // The corners still ahead, the last one the end of the path.
  const std::vector<Vector2>& corners() const { return corners_; }

  void Update() override;
  static void Reflect(ClassBuilder<NavMeshAgent>& c);

 private:
  Vector3 destination_;
  Vector3 velocity_;
  float current_speed_ = 0;
  std::vector<Vector2> corners_;
};

}  // namespace engine
