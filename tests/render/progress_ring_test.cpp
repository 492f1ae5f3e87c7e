// The transition screen's progress ring as drawn: the controller's arcs through the ring shader
// fill the ring from the bottom up both sides as the shown progress grows.
#include "engine/graphics/material.h"
#include "render/render_fixture.h"
#include "world/scene_switch_controller.h"

namespace render_test {
namespace {

struct RingCase {
  float progress;  // the target; the ring gets there in progress seconds
  bool top, upper_side, lower_side, bottom;
};

class ProgressRingTest : public RenderTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(ProgressRingTest, FillsFromTheBottomUpBothSides) {
  const RingCase c = GetParam();
  WorldCamera(1);
  auto* ring = SpriteAt({0, 0, 0}, {1, 1, 1, 1});
  ring->transform()->set_localScale({1.5f, 1.5f, 1});
  auto* ctl = world->CreateGameObject("SceneSwitch")->AddComponent<Kelmora::SceneSwitchController>();
  // As the sample's scripts do: the ring gets its material after the screen is made.
  ctl->Circle = ring;
  ring->set_sharedMaterial(std::make_shared<engine::Material>("Custom/UI/ProgressRing"));
  ctl->UpdateProgress(c.progress);
  for (int i = 0; i < 40; ++i) world->Step(*clock, 1.0 / 30);
  Draw(64, 64);
  // The 48-pixel square ring sprite about the centre; each point on both sides.
  auto lit = [&](int x, int y) { return At(x, y).r > 128; };
  EXPECT_EQ(lit(32, 12), c.top);
  EXPECT_EQ(lit(32, 52), c.bottom);
  for (int x : {12, 52}) {
    EXPECT_EQ(lit(x, 24), c.upper_side) << x;
    EXPECT_EQ(lit(x, 40), c.lower_side) << x;
  }
}

// "_Arc1" is the right side's, "_Arc2" the left's.
TEST_F(RenderTest, EachSideOfTheRingHasItsOwnArc) {
  WorldCamera(1);
  auto m = std::make_shared<engine::Material>("Custom/UI/ProgressRing");
  m->SetFloat("_Arc1", 0);
  m->SetFloat("_Arc2", 180);
  SpriteAt({0, 0, 0}, {1, 1, 1, 1}, m)->transform()->set_localScale({1.5f, 1.5f, 1});
  Draw(64, 64);
  for (int y : {12, 24, 40, 52}) {
    EXPECT_GT(At(40, y).r, 128) << y;
    EXPECT_LT(At(24, y).r, 8) << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Progress, ProgressRingTest,
                         ::testing::Values(RingCase{0, false, false, false, false},
                                           RingCase{0.25f, false, false, false, true},
                                           RingCase{0.5f, false, false, true, true},
                                           RingCase{0.75f, false, true, true, true},
                                           RingCase{1, true, true, true, true}));

}  // namespace
}  // namespace render_test
