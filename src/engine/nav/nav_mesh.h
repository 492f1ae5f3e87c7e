#pragma once
// Navigation: a walkable surface built from scene data into a navigation mesh, and agents that walk
// its shortest paths. The world's x-y plane is the ground; obstacles are boxes carved out of it.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class NavMeshSurface : public Component {
  ENGINE_OBJECT(NavMeshSurface, Component)

 public:
  // The walkable rectangle, centred on the object (world units).
  Vector2 size{20, 20};
  float cellSize = 0.1f;
  float agentRadius = 0.3f;
  // Objects whose 2D box colliders (else their transform's position and scale) block the ground.
  std::vector<Handle<GameObject>> obstacles;

  NavMeshSurface();
  ~NavMeshSurface() override;
  // Builds (again) from the current data; false when nothing walkable remains.
  bool Build();
  bool built() const;
  // Corners of the shortest path from `from` to `to` (z of `to` kept), ending at the reachable point
  // nearest `to`; empty when either end is off the mesh.
  std::vector<Vector3> FindPath(Vector3 from, Vector3 to) const;
  // The surface an agent walks on: the most recently built one still alive.
  static NavMeshSurface* Active();

  void Awake() override { Build(); }
  void OnDestroy() override;
  static void Reflect(ClassBuilder<NavMeshSurface>& c);

 private:
  struct Mesh;
  std::unique_ptr<Mesh> mesh_;
};

class NavMeshAgent : public Component {
  ENGINE_OBJECT(NavMeshAgent, Component)

 public:
  float speed = 3.5f;
  float radius = 0.5f;
  bool isStopped = false;
  Vector3 destination{0, 0, 0};
  std::vector<Vector3> path;  // corners still ahead

  // Plans around the active surface's obstacles (straight without a surface).
  bool SetDestination(Vector3 target);
  void ResetPath() { path.clear(); }
  bool hasPath() const { return !path.empty(); }
  Vector3 position() const;

  void Update() override;
  static void Reflect(ClassBuilder<NavMeshAgent>& c);
};

}  // namespace engine
