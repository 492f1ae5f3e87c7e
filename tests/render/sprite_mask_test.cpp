// Sprite masks: the alpha cutoff of their sprite and the sorting range they affect.
#include <cmath>

#include "render/render_fixture.h"

namespace render_test {
namespace {

using engine::Color;
using Inside = engine::SpriteMaskInteraction;

// A 1 x 1-unit disc whose alpha falls from 1 at the centre to 0 at its rim.
std::shared_ptr<engine::Sprite> FadingDisc() {
  return SpriteOf(Pattern(100, 100, [](float x, float y) {
    float r = std::hypot(x - 0.5f, y - 0.5f);
    return Color{1, 1, 1, std::max(0.0f, 1 - 2 * r)};
  }));
}

class SpriteMaskTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    WorldCamera();  // 40 pixels high: 20 a unit
  }
  // A mask of a white square `w` x 2 units centred at x.
  engine::SpriteMask* MaskAt(float x, float w, std::shared_ptr<engine::Sprite> sprite = nullptr) {
    auto* go = world->CreateGameObject("Mask");
    auto* mask = go->AddComponent<engine::SpriteMask>();
    mask->sprite = sprite ? sprite : SpriteOf(Solid(100, 100, {1, 1, 1, 1}));
    go->transform()->set_localPosition({x, 0, 0});
    go->transform()->set_localScale({w, 2, 1});
    return mask;
  }
  // A red sprite over the whole 40 x 40 view that shows only inside masks.
  engine::SpriteRenderer* Covering(int order, const char* layer = "Default") {
    auto* sr = SpriteAt({0, 0, 0}, {1, 0, 0, 1}, nullptr, order);
    sr->transform()->set_localScale({2, 2, 1});
    sr->sortingLayerName = layer;
    sr->maskInteraction = Inside::VisibleInsideMask;
    return sr;
  }
  static void Range(engine::SpriteMask* m, const char* back_layer, int back, const char* front_layer,
                    int front) {
    m->isCustomRangeActive = true;
    m->backSortingLayerID = engine::SortingLayer::NameToID(back_layer);
    m->backSortingOrder = back;
    m->frontSortingLayerID = engine::SortingLayer::NameToID(front_layer);
    m->frontSortingOrder = front;
  }
  bool Red(int x, int y) const { return At(x, y).r == 255; }
};

TEST_F(SpriteMaskTest, TheMaskFollowsItsSpritesAlphaAboveTheCutoff) {
  auto* mask = MaskAt(0, 2, FadingDisc());
  Covering(1);
  // Pixels right of the centre (20, 20) where the disc's alpha is about 0.7, 0.35 and 0.05.
  struct Case {
    float cutoff;
    bool at6, at13, at19;
  } cases[] = {{0, true, true, true},
               {0.2f, true, true, false},
               {0.5f, true, false, false},
               {0.9f, false, false, false}};
  for (const auto& c : cases) {
    mask->alphaCutoff = c.cutoff;
    Draw(40, 40);
    EXPECT_EQ(Red(26, 20), c.at6) << c.cutoff;
    EXPECT_EQ(Red(33, 20), c.at13) << c.cutoff;
    EXPECT_EQ(Red(39, 20), c.at19) << c.cutoff;
    EXPECT_EQ(Red(20, 0), c.at19) << c.cutoff;  // the rim above the centre, alike
    EXPECT_FALSE(Red(1, 1));                    // the square's corner: alpha 0
  }
}

TEST_F(SpriteMaskTest, ACustomRangeLimitsWhichSpritesTheMaskAffects) {
  struct Case {
    bool custom;
    const char *back_layer, *front_layer;
    int back, front;
    const char* sprite_layer;
    int sprite_order;
    bool shown;
  } cases[] = {
      {false, "Default", "Default", 0, 0, "Default", 1, true},  // after the mask: affected
      {false, "Default", "Default", 0, 0, "Default", -1, false},
      {true, "Default", "Default", 0, 2, "Default", 0, false},  // the back bound is outside
      {true, "Default", "Default", 0, 2, "Default", 1, true},
      {true, "Default", "Default", 0, 2, "Default", 2, true},  // the front bound is inside
      {true, "Default", "Default", 0, 2, "Default", 3, false},
      {true, "Default", "Default", -5, -2, "Default", -3, true},  // before the mask's own order
      {true, "Default", "UI", 5, 0, "Default", 7, true},
      {true, "Default", "UI", 5, 0, "UI", -4, true},
      {true, "Default", "UI", 5, 0, "UI", 1, false},
      {true, "Default", "Default", 2, 2, "Default", 2, false},  // an empty range affects nothing
      {true, "Default", "Default", 3, 1, "Default", 2, false},
  };
  auto* mask = MaskAt(-0.5f, 1);  // the left half
  auto* sr = Covering(0);
  for (const auto& c : cases) {
    mask->isCustomRangeActive = false;
    if (c.custom) Range(mask, c.back_layer, c.back, c.front_layer, c.front);
    sr->sortingLayerName = c.sprite_layer;
    sr->sortingOrder = c.sprite_order;
    Draw(40, 40);
    std::string what = std::string(c.sprite_layer) + " " + std::to_string(c.sprite_order) + " in " +
                       c.back_layer + " " + std::to_string(c.back) + ".." + c.front_layer + " " +
                       std::to_string(c.front);
    EXPECT_EQ(Red(10, 20), c.shown) << what;
    EXPECT_FALSE(Red(30, 20)) << what;  // outside the mask never
  }
}

TEST_F(SpriteMaskTest, AMaskWhoseRangeEndsLeavesTheOthersInForce) {
  // A over the left half for orders 1 only, B over the middle for orders 1 to 3: they overlap in
  // the second quarter.
  Range(MaskAt(-0.5f, 1), "Default", 0, "Default", 1);
  Range(MaskAt(0, 1), "Default", 0, "Default", 3);
  struct Case {
    int order;
    bool q1, q2, q3, q4;  // quarters from the left
  } cases[] = {{1, true, true, true, false}, {2, false, true, true, false}, {4, false, false, false, false}};
  auto* sr = Covering(0);
  for (const auto& c : cases) {
    sr->sortingOrder = c.order;
    Draw(40, 40);
    EXPECT_EQ(Red(5, 20), c.q1) << c.order;
    EXPECT_EQ(Red(15, 20), c.q2) << c.order;
    EXPECT_EQ(Red(25, 20), c.q3) << c.order;
    EXPECT_EQ(Red(35, 20), c.q4) << c.order;
  }
}

TEST_F(SpriteMaskTest, ReferenceImage) {
  // Left: a sunset inside a fading disc cut at half alpha; right: strips of four orders under a
  // square whose range holds orders 1 and 2 only, and one strip that shows outside it.
  auto* disc = MaskAt(-1, 2, FadingDisc());
  disc->alphaCutoff = 0.5f;
  Range(disc, "Default", 10, "Default", 11);
  auto* sunset = world->CreateGameObject("Sunset");
  auto* sr = sunset->AddComponent<engine::SpriteRenderer>();
  sr->sprite = SpriteOf(Sunset());
  sr->sortingOrder = 11;
  sr->maskInteraction = Inside::VisibleInsideMask;
  sunset->transform()->set_localPosition({-1, 0, 0});
  sunset->transform()->set_localScale({2 * 100.0f / Sunset()->width(), 2 * 100.0f / Sunset()->height(), 1});
  auto* square = MaskAt(1, 1.5f);
  square->transform()->set_localScale({1.5f, 1.5f, 1});
  Range(square, "Default", 0, "Default", 2);
  const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    auto* strip = SpriteAt({0.25f + 0.5f * i, 0, 0}, colours[i], nullptr, i);
    strip->transform()->set_localScale({0.5f, 2, 1});
    strip->maskInteraction = i == 3 ? Inside::VisibleOutsideMask : Inside::VisibleInsideMask;
  }
  Draw(80, 40);
  EXPECT_EQ(At(55, 20).g, 255);                        // order 1 inside the square
  EXPECT_EQ(At(55, 2).g, 0);                           // and not outside it
  EXPECT_EQ(At(45, 20).r, 0);                          // order 0 is behind the range
  EXPECT_EQ(At(72, 20).r, 255);                        // order 3 is after it: the square no longer counts
  EXPECT_EQ(At(2, 2).r + At(2, 2).g + At(2, 2).b, 0);  // the disc's faded corner
  ExpectMatchesReference("sprite_mask_cutoff_and_range");
}

}  // namespace
}  // namespace render_test
