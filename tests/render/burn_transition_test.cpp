// The burn transition as a camera image effect: the picture frozen from the outgoing scene burns
// away over the incoming one, through the real shader passes.
#include <cmath>

#include "battle/image_effects.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

using engine::Color;

class BurnTransitionTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    cam = WorldCamera(2);
    cam->backgroundColor = {0.05f, 0.2f, 0.12f, 1};
    // The outgoing scene: a map under a sunset sky.
    old_scene = world->CreateGameObject("Map");
    auto* sky = old_scene->AddComponent<engine::SpriteRenderer>();
    sky->sprite = SpriteOf(Sunset());
    sky->sprite->pixelsPerUnit = 4;  // 8 x 8 units: the whole view
    burn = cam->gameObject()->AddComponent<Kelmora::DissolveBurningImageEffect>();
  }
  // The incoming scene: a battlefield with two rows of cards.
  void ShowBattle() {
    old_scene->SetActive(false);
    for (int row = 0; row < 2; ++row)
      for (int i = 0; i < 4; ++i) {
        auto* card = SpriteAt({-1.8f + i * 1.2f, row ? -1.0f : 1.0f, 0}, {0.85f, 0.75f, 0.55f, 1});
        card->drawMode = engine::SpriteDrawMode::Sliced;
        card->size = {0.9f, 1.3f};
      }
  }
  void Frame() {
    world->Step(*clock, 1.0 / 30);
    Draw(160, 80);
  }
  engine::Camera* cam = nullptr;
  engine::GameObject* old_scene = nullptr;
  Kelmora::DissolveBurningImageEffect* burn = nullptr;
};

TEST_F(BurnTransitionTest, TheFrozenPictureBurnsAwayOverTheNextScene) {
  ASSERT_TRUE(burn->enabled());
  auto* label = world->CreateGameObject("Loading");
  auto* text_bar = label->AddComponent<engine::SpriteRenderer>();
  text_bar->sprite = SpriteOf(Solid(4, 1, {1, 1, 1, 1}));
  text_bar->sprite->pixelsPerUnit = 2;  // 2 x 0.5 units
  label->transform()->set_position({1.5f, -1.5f, 0});
  label->SetActive(false);  // shown only in the frozen picture
  burn->hideAfterRenderScreenshot.emplace_back(label);
  Frame();  // no screenshot yet: the live picture passes through unburnt
  const Pixel sky_right = At(150, 40);
  EXPECT_GT(sky_right.r, 120);
  burn->RenderScreenshot();
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_NE(burn->screenshotRT, nullptr);
  EXPECT_EQ(burn->screenshotRT->width(), 160);
  EXPECT_FALSE(label->activeSelf());
  ShowBattle();
  burn->vertical = 0;  // across, left to right
  burn->progress = 0.5f;
  Frame();
  Pixel left = At(3, 40), right = At(157, 40), label_px = At(110, 70);
  EXPECT_NEAR(left.g, 51, 3);                            // burnt through: the battlefield
  EXPECT_NEAR(right.r, sky_right.r, 3);                  // not reached: the frozen map, though it is gone
  EXPECT_GT(label_px.r + label_px.g + label_px.b, 600);  // with the label it was frozen with
  int glowing = 0;
  for (int x = 0; x < 160; ++x) {
    Pixel p = At(x, 20);
    glowing += p.r > 200 && p.b < 120 && p.r > p.b + 100;
  }
  EXPECT_GT(glowing, 5);  // a front of fire between them
  ExpectMatchesReference("burn_transition", 3, 0.01);
  burn->progress = 1;
  Frame();
  EXPECT_NEAR(At(157, 40).g, 51, 3);  // all gone
}

TEST_F(BurnTransitionTest, BothSidesBurnThroughTwoPassesAndDissolveThroughTheThird) {
  burn->RenderScreenshot();
  for (int i = 0; i < 3; ++i) Frame();
  ShowBattle();
  burn->leftOrRight = true;
  burn->progress = 0.45f;
  Frame();
  EXPECT_GT(At(80, 40).r, 150);  // fire comes in from both edges: the middle still old
  EXPECT_LT(At(1, 40).r, 100);
  EXPECT_LT(At(158, 40).r, 100);
  burn->type = Kelmora::DissolveType::Type2;
  burn->progress2 = 0;
  Frame();
  EXPECT_GT(At(80, 40).r, 150);  // nothing dissolved yet
  burn->progress2 = 1;
  Frame();
  EXPECT_NEAR(At(80, 40).g, 51, 3);
  EXPECT_NEAR(At(1, 40).g, 51, 3);
}

}  // namespace
}  // namespace render_test
