// Cards whose stencilled draws never meet share one stencil value and batch; the ones that meet
// keep apart, and a mask on screen turns sharing off.
#include "render/render_fixture.h"

namespace render_test {
namespace {

using engine::Color;

class StencilSharingTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    WorldCamera();  // 40 pixels high, 20 a unit; Draw(120, 40) shows x from -3 to 3
  }
  // A grey 1 x 1 card at x writing `ref`, a red sprite at its centre and a blue one half over
  // its top-right corner (at `poke` from the centre), both tested for `ref`.
  void Card(float x, int ref, engine::Vector2 poke = {0.5f, 0.6f}) {
    auto face = std::make_shared<engine::Material>("Sprites/Default");
    face->SetInt("_Stencil", ref);
    face->SetInt("_StencilComp", int(engine::CompareFunction::Always));
    face->SetInt("_StencilOp", int(engine::StencilOp::Replace));
    SpriteAt({x, 0, 0}, {0.5f, 0.5f, 0.5f, 1}, face, 0)->sprite = white;
    auto test = std::make_shared<engine::Material>("Sprites/Default");
    test->SetInt("_Stencil", ref);
    test->SetInt("_StencilComp", int(engine::CompareFunction::Equal));
    for (auto [at, colour] : {std::pair{engine::Vector3{x, 0, 0}, Color{1, 0, 0, 1}},
                              std::pair{engine::Vector3{x + poke.x, poke.y, 0}, Color{0, 0, 1, 1}}}) {
      auto* sr = SpriteAt(at, colour, test, 1);
      sr->sprite = white;  // one texture, so only the stencil can split batches
      sr->transform()->set_localScale({0.5f, 0.5f, 1});
    }
  }
  Pixel World(float x, float y) const { return At(int((x + 3) * 20), int((1 - y) * 20)); }
  int DrawCalls() const { return renderer->stats().draw_calls; }
  std::shared_ptr<engine::Sprite> white = SpriteOf(Solid(100, 100, {1, 1, 1, 1}));
};

TEST_F(StencilSharingTest, CardsThatNeverMeetShareOneValueAndBatch) {
  const float xs[] = {-2, 0, 2};
  for (int i = 0; i < 3; ++i) Card(xs[i], 10 + i);
  Draw(120, 40);
  EXPECT_EQ(DrawCalls(), 2);  // the faces, then their sprites
  for (float x : xs) {
    EXPECT_EQ(World(x, 0).r, 255) << x;             // the centre sprite
    EXPECT_EQ(World(x + 0.35f, 0.4f).b, 255) << x;  // the corner sprite over its card
    Pixel out = World(x + 0.65f, 0.7f);             // and beyond it: clipped
    EXPECT_EQ(out.r + out.g + out.b, 0) << x;
    EXPECT_NEAR(World(x - 0.3f, -0.3f).g, 128, 1) << x;  // the face
  }
}

TEST_F(StencilSharingTest, CardsThatMeetKeepTheirOwnValues) {
  // The left card's corner sprite reaches over the right card: it must not show there.
  Card(-0.5f, 1, {0.55f, 0});
  Card(0.5f, 2, {0.2f, -0.2f});
  Draw(120, 40);
  EXPECT_EQ(World(-0.1f, 0).b, 255);  // over its own card
  Pixel over = World(0.2f, 0);
  EXPECT_NEAR(over.b, 128, 1);  // the right card's face, not the sprite
  EXPECT_NEAR(over.r, 128, 1);
  EXPECT_EQ(World(0.4f, 0.15f).r, 255);  // its own centre sprite
}

TEST_F(StencilSharingTest, AMaskOnScreenTurnsSharingOff) {
  const float xs[] = {-2, 0, 2};
  for (int i = 0; i < 3; ++i) Card(xs[i], 10 + i);
  auto* go = world->CreateGameObject("Mask");
  go->AddComponent<engine::SpriteMask>()->sprite = SpriteOf(Solid(100, 100, {1, 1, 1, 1}));
  go->transform()->set_localPosition({-2.8f, -0.8f, 0});
  go->transform()->set_localScale({0.2f, 0.2f, 1});
  Draw(120, 40);
  EXPECT_EQ(DrawCalls(), 7);  // the mask, and each card's face and sprites
  for (float x : xs) {
    EXPECT_EQ(World(x, 0).r, 255) << x;
    Pixel out = World(x + 0.65f, 0.7f);
    EXPECT_EQ(out.r + out.g + out.b, 0) << x;
  }
}

}  // namespace
}  // namespace render_test
