/*
 * Checks the geometry of rectangles, canvases and images without a layout pass: the tests set
 * anchors, offsets or scaler values and read the derived position, size, scale or alpha straight
 * back. The fixture creates only the canvas object and leaves its size open, so a test that
 * depends on the screen calls FitToScreen itself. Expected values are in canvas units, measured
 * from the parent's pivot unless a test says otherwise.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace {

using engine::Vector2;

struct UiFixture : ::testing::Test {
  engine::World world{std::make_shared<engine::ManualClock>()};
  engine::Canvas* canvas = nullptr;
  void SetUp() override {
    auto* root = world.CreateGameObject("Canvas");
    canvas = root->AddComponent<engine::Canvas>();
    root->AddComponent<engine::RectTransform>();
  }
  engine::RectTransform* Child(engine::GameObject* parent, const char* name) {
    auto* go = world.CreateGameObject(name, parent->transform());
    return go->AddComponent<engine::RectTransform>();
  }
};

TEST_F(UiFixture, AnchorsPivotAndOffsetsPlaceTheRectangle) {
  canvas->FitToScreen({800, 600});
  struct Case {
    Vector2 amin, amax, pivot, pos, size;
    float x, y, w, h;  // expected local position and rect size
  } cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50}, 10, 20, 100, 50},
      {{0, 0}, {0, 0}, {0, 0}, {5, 5}, {100, 50}, -395, -295, 100, 50},    // bottom-left corner
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, 0, 0, 780, 560},  // stretched with insets
      {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {30, 30}, 400, 300, 30, 30},        // top-right corner
      {{0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {0, 40}, 0, -290, 800, 40},     // bottom bar
  };
  for (const auto& c : cases) {
    auto* rt = Child(canvas->gameObject(), "E");
    rt->set_anchorMin(c.amin);
    rt->set_anchorMax(c.amax);
    rt->set_pivot(c.pivot);
    rt->set_sizeDelta(c.size);
    rt->set_anchoredPosition(c.pos);
    EXPECT_FLOAT_EQ(rt->transform()->localPosition().x, c.x);
    EXPECT_FLOAT_EQ(rt->transform()->localPosition().y, c.y);
    EXPECT_FLOAT_EQ(rt->rect().width, c.w);
    EXPECT_FLOAT_EQ(rt->rect().height, c.h);
  }
}

TEST_F(UiFixture, OffsetsRoundTripThroughSizeAndPosition) {
  canvas->FitToScreen({800, 600});
  auto* rt = Child(canvas->gameObject(), "E");
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({1, 1});
  rt->set_offsetMin({10, 20});
  rt->set_offsetMax({-30, -40});
  // With the anchors on the canvas corners the offsets act as insets: 800 - 10 - 30 = 760 and 600
  // - 20 - 40 = 540. Reading them back shows that they survive being stored as size and position.
  EXPECT_FLOAT_EQ(rt->rect().width, 760);
  EXPECT_FLOAT_EQ(rt->rect().height, 540);
  EXPECT_FLOAT_EQ(rt->offsetMin().x, 10);
  EXPECT_FLOAT_EQ(rt->offsetMax().y, -40);
  engine::Vector3 corners[4];
  rt->GetWorldCorners(corners);
  // Corner 0 is the lower left and corner 2 the upper right, so the latter is (800 - 30, 600 -
  // 40).
  EXPECT_FLOAT_EQ(corners[0].x, 10);  // screen pixels: the overlay canvas spans the screen
  EXPECT_FLOAT_EQ(corners[0].y, 20);
  EXPECT_FLOAT_EQ(corners[2].x, 770);
  EXPECT_FLOAT_EQ(corners[2].y, 560);
}

TEST_F(UiFixture, ScalerMatchesWidthHeightOrABlend) {
  auto* scaler = canvas->gameObject()->AddComponent<engine::CanvasScaler>();
  scaler->uiScaleMode = engine::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1334, 750};
  struct Case {
    float match;
    Vector2 screen;
    float scale;
  } cases[] = {{0, {2668, 1500}, 2}, {1, {1334, 375}, 0.5f}, {0, {667, 1500}, 0.5f}, {0.5f, {2668, 375}, 1}};
  for (const auto& c : cases) {
    scaler->matchWidthOrHeight = c.match;
    canvas->FitToScreen(c.screen);
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5);
    auto* rt = canvas->GetComponent<engine::RectTransform>();
    // The canvas rectangle is kept in unscaled units: a screen 2668 wide at scale 2 makes it 1334
    // wide, so multiplying by the scale has to return the screen.
    EXPECT_NEAR(rt->rect().width * c.scale, c.screen.x, 1e-3);
  }
}

TEST_F(UiFixture, NestedCanvasSortsWithItsParentUnlessItOverrides) {
  auto* inner_go = world.CreateGameObject("Inner", canvas->transform());
  auto* inner = inner_go->AddComponent<engine::Canvas>();
  EXPECT_FALSE(inner->isRootCanvas());
  EXPECT_EQ(inner->sortingCanvas(), canvas);
  EXPECT_EQ(inner->rootCanvas(), canvas);
  // Overriding only changes which canvas decides the sorting; the object stays nested where it
  // was.
  inner->overrideSorting = true;
  EXPECT_EQ(inner->sortingCanvas(), inner);
}

TEST_F(UiFixture, SpriteAlphaFollowsTheImagesGeometry) {
  // A 10 x 10 sprite opaque only in its two left columns, with a 2-pixel left border.
  std::vector<uint8_t> px(10 * 10 * 4, 255);
  // Each pixel is four bytes with alpha last. Every row is the same, so only x matters to the
  // result, and the opaque columns coincide with the border, which lets the alpha tell border from
  // centre.
  for (int i = 0; i < 100; ++i) px[i * 4 + 3] = i % 10 < 2 ? 255 : 0;
  auto tex = std::make_shared<engine::Texture2D>();
  tex->SetPixels(10, 10, px);
  auto sprite = engine::Sprite::Create(tex, "edge");
  sprite->border[0] = 2;
  auto* rt = Child(canvas->gameObject(), "Image");
  rt->set_sizeDelta({100, 10});  // local x runs from -50 to 50
  auto* img = rt->gameObject()->AddComponent<engine::Image>();
  img->sprite = sprite;
  struct Case {
    engine::ImageType type;
    float sprite_ppu;
    float x;
    float alpha;
  };
  // For a simple image the distance from the left edge is scaled from 100 units to 10 columns. A
  // sliced one keeps the border at its own size: 1.5 units in lies within a border of 2 units but
  // outside one of 1 unit. A tiled one repeats every 10 units, so 6 units in is column 6, which is
  // transparent.
  const Case cases[] = {
      {engine::ImageType::Simple, 100, -45, 1},     // 5 of 100: sprite column 0.5
      {engine::ImageType::Simple, 100, -25, 0},     // column 2.5
      {engine::ImageType::Sliced, 100, -48.5f, 1},  // inside the 2-unit border
      {engine::ImageType::Sliced, 100, -45, 0},     // the stretched centre
      {engine::ImageType::Sliced, 200, -48.5f, 0},  // the border is 1 unit at 200 pixels a unit
      {engine::ImageType::Tiled, 100, -39.5f, 1},   // 10.5 in: the second copy's column 0.5
      {engine::ImageType::Tiled, 100, -44, 0},
      {engine::ImageType::Simple, 100, 60, 0},  // outside the rectangle
  };
  for (const Case& c : cases) {
    img->type = c.type;
    // The sprite is shared by all cases, so its pixelsPerUnit is set anew in each one.
    sprite->pixelsPerUnit = c.sprite_ppu;
    EXPECT_EQ(img->SpriteAlphaAt({c.x, 0}), c.alpha) << static_cast<int>(c.type) << " at " << c.x;
  }
}

}  // namespace
