/*
 * Tests path finding over a ground with an optional wall, and an agent that follows the paths
 * frame by frame. Ground() sets up a surface and activates it, after which the tests ask it for
 * paths or let an agent do so. A manual clock drives the frames, so walks are repeatable.
 */
#include "engine/nav/nav_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"

namespace {

using engine::Vector3;

class NavMeshTest : public ::testing::Test {
 protected:
  // A 20 x 20 ground with a wall across the middle from y = -8 to 8.
  engine::NavMeshSurface* Ground(bool with_wall = true) {
    auto* go = world.CreateGameObject("ground");
    // The surface stays inactive until its obstacles are listed, since activation is what builds
    // the mesh.
    go->SetActive(false);
    auto* s = go->AddComponent<engine::NavMeshSurface>();
    if (with_wall) {
      auto* wall = world.CreateGameObject("wall");
      wall->AddComponent<engine::BoxCollider2D>()->size = {1, 16};
      s->obstacles.emplace_back(wall);
    }
    go->SetActive(true);
    return s;
  }
  void Frames(int n, double dt = 1.0 / 30) {
    for (int i = 0; i < n; ++i) world.Step(*clock, dt);
  }
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
};

// The path does not contain its starting point, so the first leg is measured from the given
// position.
float Length(Vector3 from, const std::vector<Vector3>& path) {
  float len = 0;
  for (Vector3 p : path) {
    len += std::hypot(p.x - from.x, p.y - from.y);
    from = p;
  }
  return len;
}

TEST_F(NavMeshTest, OpenGroundIsOneStraightLeg) {
  auto* s = Ground(false);
  ASSERT_TRUE(s->built());
  auto path = s->FindPath({-5, 0, 0}, {5, 1, 2});
  ASSERT_EQ(path.size(), 1u);
  EXPECT_NEAR(path[0].x, 5, 0.1);
  EXPECT_NEAR(path[0].y, 1, 0.1);
  EXPECT_FLOAT_EQ(path[0].z, 2);
}

TEST_F(NavMeshTest, APathGoesAroundTheWallKeepingTheRadius) {
  auto* s = Ground();
  ASSERT_TRUE(s->built());
  auto path = s->FindPath({-5, 0, 0}, {5, 0, 0});
  ASSERT_GE(path.size(), 2u);
  // The shortest line touching a wall end is 2 * hypot(5, 8), about 18.9, against 10 straight
  // through.
  EXPECT_GT(Length({-5, 0, 0}, path), 2 * std::hypot(5.0f, 8.0f));  // round the wall end, not through
  for (Vector3 p : path) {
    // A corner beside the wall lies beyond its end, by the agent radius.
    const bool beside = std::fabs(p.x) < 0.5f + 0.29f;
    EXPECT_TRUE(!beside || std::fabs(p.y) > 8.29f) << p.x << "," << p.y;
  }
  EXPECT_NEAR(path.back().x, 5, 0.1);
}

TEST_F(NavMeshTest, AnAgentWalksToTheClickedPointAroundTheWall) {
  Ground();
  auto* walker = world.CreateGameObject("walker");
  walker->transform()->set_position({-5, 0, 0});
  auto* agent = walker->AddComponent<engine::NavMeshAgent>();
  agent->speed = 10;
  agent->SetDestination({5, 0, 0});
  // The path is there as soon as SetDestination returns, before a frame has run.
  EXPECT_GE(agent->path.size(), 2u);
  float max_y = 0;
  // The cap of 120 frames is 4 seconds, enough for 40 units at speed 10, about twice the route.
  for (int i = 0; i < 120 && agent->hasPath(); ++i) {
    Frames(1);
    Vector3 p = walker->transform()->position();
    max_y = std::max(max_y, std::fabs(p.y));
    // Checking the position after each frame also catches a shortcut between two valid corners.
    EXPECT_FALSE(std::fabs(p.x) < 0.5f && std::fabs(p.y) < 8) << "inside the wall at " << p.x << "," << p.y;
  }
  Vector3 p = walker->transform()->position();
  EXPECT_NEAR(p.x, 5, 0.1);
  EXPECT_NEAR(p.y, 0, 0.1);
  EXPECT_GT(max_y, 8);
}

// With no surface in the world, the path is a single leg to the target.
TEST_F(NavMeshTest, WithoutASurfaceTheWayIsStraight) {
  auto* agent = world.CreateGameObject("walker")->AddComponent<engine::NavMeshAgent>();
  agent->SetDestination({3, 4, 0});
  ASSERT_EQ(agent->path.size(), 1u);
  EXPECT_FLOAT_EQ(agent->path[0].x, 3);
}

TEST_F(NavMeshTest, ABadSizeBuildsNothing) {
  auto* go = world.CreateGameObject("ground");
  go->SetActive(false);
  auto* s = go->AddComponent<engine::NavMeshSurface>();
  // A zero width must leave the surface unbuilt and keep it from becoming the active one.
  s->size = {0, 10};
  go->SetActive(true);
  EXPECT_FALSE(s->built());
  EXPECT_EQ(engine::NavMeshSurface::Active(), nullptr);
}

}  // namespace
