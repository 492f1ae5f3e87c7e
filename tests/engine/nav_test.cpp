// Navigation in the XY plane: meshes from ground and obstacles, agents walking their paths.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_mesh_obstacle.h"
#include "engine/nav/nav_mesh_surface.h"

namespace {

using engine::NavMeshAgent;
using engine::Vector2;
using engine::Vector3;

// A 10 x 6 floor around the origin with a wall along x = 0 from the bottom up to y = 1.5: the way
// from left to right goes over its top.
struct NavTest : ::testing::Test {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  // Captures log output for the length of each test.
  engine::ScopedLogCapture log;
  engine::NavMeshSurface* surface = nullptr;

  void SetUp() override {
    auto* floor = world.CreateGameObject("Floor");
    // Awakening is deferred so that the size, the radius and the wall are in place when
    // AwakePending() lets the surface build its mesh.
    floor->set_defer_awake(true);
    surface = floor->AddComponent<engine::NavMeshSurface>();
    surface->size = {10, 6};
    surface->agentRadius = 0.3f;
    auto* wall = world.CreateGameObject("Wall", floor->transform());
    // A height of 4.5 centred at -0.75 spans y from -3, the floor's lower edge, to 1.5. The floor
    // ends at 3, which leaves a gap of 1.5 above the wall.
    wall->transform()->set_localPosition({0, -0.75f, 0});
    wall->AddComponent<engine::NavMeshObstacle>()->size = {0.4f, 4.5f};
    floor->AwakePending();
    ASSERT_NE(surface->mesh(), nullptr);
  }
  NavMeshAgent* Agent(Vector3 at) {
    auto* go = world.CreateGameObject("Walker");
    go->transform()->set_position(at);
    return go->AddComponent<NavMeshAgent>();
  }
  // No lower bound is needed, as the wall reaches the bottom of the floor; 0.2 is half its width.
  static bool InWall(Vector3 p) { return std::fabs(p.x) < 0.2f && p.y < 1.5f; }
  // Frames of 1/30 s until the agent stops or `frames` ran; false when it entered the wall.
  bool Walk(NavMeshAgent* a, int frames) {
    for (int i = 0; i < frames && a->hasPath(); ++i) {
      world.Step(*clock, 1.0 / 30);
      if (InWall(a->transform()->position())) return false;
    }
    // Running out of frames also returns true, so a caller that needs an arrival must check
    // hasPath() or the position as well.
    return true;
  }
};

TEST_F(NavTest, AnAgentWalksAroundTheWallAndStopsExactlyOnTheDestinationKeepingItsDepth) {
  auto* a = Agent({-3, -2, 5});
  ASSERT_TRUE(a->SetDestination({3, -2, 0}));
  ASSERT_GE(a->corners().size(), 2u);
  bool over_the_top = false;
  // The margin of 0.29 is just under the agent radius of 0.3, which leaves a little room for
  // rounding.
  for (Vector2 c : a->corners()) over_the_top |= c.y > 1.5f + 0.29f;
  EXPECT_TRUE(over_the_top) << "the path keeps the agent radius clear of the wall's end";
  // Read before the walk, while the whole route still lies ahead. Over the top it is about 2 *
  // hypot(3, 3.8), or 9.7 units, well above the 8 required next.
  const float straight = 6, remaining = a->remainingDistance();
  EXPECT_GT(remaining, straight + 2);
  ASSERT_TRUE(Walk(a, 600));
  EXPECT_FALSE(a->hasPath());
  const Vector3 p = a->transform()->position();
  EXPECT_LE(std::hypot(p.x - 3, p.y + 2), 0.001f);
  EXPECT_EQ(p.z, 5) << "the depth is the object's own";
  // At 3.5 units a second the walk took about its length over the speed (plus speeding up).
  EXPECT_GT(world.time().frameCount, static_cast<int64_t>(remaining / 3.5f * 30));
}

// Inside the wall, the nearest free point lies left of its face at -0.2 by the radius of 0.3, so x
// is -0.5. Above the floor, its edge at 3 less the radius gives 2.7. SetDestination still returns
// true for both targets.
TEST_F(NavTest, UnreachableOrOffTheMeshDestinationsEndAtTheNearestReachablePoint) {
  struct Case {
    const char* what;
    Vector3 target;
    Vector2 expect;
    float tolerance;
  } cases[] = {
      {"inside the wall", {0, -2, 0}, {-0.5f, -2}, 0.15f},
      {"outside the floor", {-3, 9, 0}, {-3, 2.7f}, 0.15f},
  };
  for (const auto& c : cases) {
    auto* a = Agent({-3, -2, 0});
    ASSERT_TRUE(a->SetDestination(c.target)) << c.what;
    ASSERT_TRUE(Walk(a, 600)) << c.what;
    const Vector3 p = a->transform()->position();
    EXPECT_NEAR(p.x, c.expect.x, c.tolerance) << c.what;
    EXPECT_NEAR(p.y, c.expect.y, c.tolerance) << c.what;
    EXPECT_EQ(a->destination().x, c.target.x) << "the destination asked for is kept";
    world.Destroy(a->gameObject());
    // Destruction takes effect at the end of a frame, so this step removes the walker before the
    // next case adds its own.
    world.Step(*clock, 1.0 / 30);
  }
}

// Only x and y count as distance, so the agent has nowhere to walk: its path ends after one frame
// and it keeps its own depth of 0 instead of taking the target's 7.
TEST_F(NavTest, ADestinationThatDiffersOnlyInDepthArrivesOnTheNextFrame) {
  auto* a = Agent({-3, -2, 0});
  ASSERT_TRUE(a->SetDestination({-3, -2, 7}));
  world.Step(*clock, 1.0 / 30);
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->transform()->position().z, 0);
}

// Build() returns null and puts the reason in the error string, of which the table holds just a
// telling part. Three vertices allow the indices 0 to 2, so 3 is the first bad one.
TEST_F(NavTest, BadGroundIsRefusedWithTheReasonAndAgentsWithoutAMeshStay) {
  struct Case {
    const char* what;
    engine::NavMeshBuild build;
    const char* error;
  } cases[] = {
      {"no triangles", {{{0, 0}, {1, 0}, {0, 1}}, {}, {}}, "no ground"},
      {"an index past the vertices", {{{0, 0}, {1, 0}, {0, 1}}, {0, 1, 3}, {}}, "index 3"},
      {"a floor narrower than the agent",
       {{{0, 0}, {0.5f, 0}, {0.5f, 4}, {0, 4}}, {0, 1, 2, 0, 2, 3}, {}},
       "nothing is walkable"},
      {"a floor of absurd size", {{{0, 0}, {1e7f, 0}, {0, 1e7f}}, {0, 1, 2}, {}}, "larger cell size"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(engine::NavMesh::Build(c.build, &error), nullptr) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  world.Destroy(surface->gameObject());
  // The surface must be gone before the agent asks for a path; SetDestination then returns false
  // and the agent stays put.
  world.Step(*clock, 1.0 / 30);
  auto* a = Agent({-3, -2, 0});
  EXPECT_FALSE(a->SetDestination({3, -2, 0}));
  world.Step(*clock, 1.0 / 30);
  EXPECT_EQ(a->transform()->position().x, -3);
}

}  // namespace
