/*
 * Builds small trees of rectangles under a 400 by 300 canvas, runs the layout pass over them and
 * compares the resulting sizes and positions with figures worked out by hand. The fixture owns the
 * world and the root rectangle; Box adds a child of a given size, and TopLeft turns the result
 * into distances from the parent's top-left corner. Settings and children have to be in place
 * before LayoutTree is called, and a changed setting needs another call before its effect is read.
 */
#include "engine/ui/ui_layout.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui_text.h"

namespace {

using engine::Vector2;

struct LayoutFixture : ::testing::Test {
  engine::World world{std::make_shared<engine::ManualClock>()};
  engine::RectTransform* root = nullptr;
  void SetUp() override {
    auto* go = world.CreateGameObject("Canvas");
    root = go->AddComponent<engine::RectTransform>();
    go->AddComponent<engine::Canvas>()->FitToScreen({400, 300});
  }
  engine::RectTransform* Box(engine::GameObject* parent, Vector2 size) {
    auto* rt = world.CreateGameObject("Box", parent->transform())->AddComponent<engine::RectTransform>();
    rt->set_sizeDelta(size);
    return rt;
  }
  // Top-left corner of a child in its parent's rectangle, y measured down from the top.
  static Vector2 TopLeft(engine::RectTransform* rt) {
    // A rectangle is given relative to its own pivot and localPosition relative to the parent's
    // pivot, so both rectangles' origins are needed. The vertical result is the parent's top edge
    // minus the child's top edge, because the engine's y axis points up.
    engine::Rect pr = rt->parentRect()->rect();
    engine::Rect r = rt->rect();
    engine::Vector3 p = rt->transform()->localPosition();
    return {p.x + r.x - pr.x, (pr.y + pr.height) - (p.y + r.y + r.height)};
  }
};

TEST_F(LayoutFixture, HorizontalAndVerticalGroupsPlaceChildrenInOrder) {
  auto* row = Box(root->gameObject(), {300, 50});
  auto* h = row->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
  h->paddingLeft = 10;
  h->paddingTop = 5;
  h->spacing = 4;
  // With force-expand off the children stay packed from the left: a starts at the padding, 10, and
  // b at 10 + 40 + 4 = 54.
  h->childForceExpandWidth = false;
  h->childForceExpandHeight = false;
  auto* a = Box(row->gameObject(), {40, 20});
  auto* b = Box(row->gameObject(), {60, 30});
  engine::LayoutTree(*root);
  EXPECT_EQ(TopLeft(a).x, 10);
  EXPECT_EQ(TopLeft(a).y, 5);
  EXPECT_EQ(TopLeft(b).x, 54);
  EXPECT_EQ(b->rect().width, 60);  // not controlled: keeps its size
  // Controlled and force-expanded: the free width is shared out equally.
  h->childControlWidth = h->childForceExpandWidth = true;
  engine::LayoutTree(*root);
  // Of the 300 units, 10 go to padding and 4 to spacing, leaving 286. The children's own 40 and 60
  // come off that, and the remaining 186 is split into 93 each, so a becomes 133 wide and b 153.
  // The difference of 20 therefore survives.
  EXPECT_FLOAT_EQ(a->rect().width + b->rect().width + 4 + 10, 300);
  EXPECT_FLOAT_EQ(b->rect().width - a->rect().width, 20);  // each got the same share on top

  auto* col = Box(root->gameObject(), {100, 200});
  auto* v = col->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
  v->spacing = 10;
  v->childForceExpandHeight = false;
  v->childForceExpandWidth = false;
  v->childAlignment = engine::TextAnchor::UpperCenter;
  auto* c = Box(col->gameObject(), {20, 30});
  auto* d = Box(col->gameObject(), {50, 40});
  // Had d kept its place, e would start at 30 + 10 + 40 + 10 = 90 instead of 30 + 10 = 40. Its
  // spacing has to vanish along with its height.
  d->gameObject()->SetActive(false);  // inactive children take no place
  auto* e = Box(col->gameObject(), {50, 40});
  engine::LayoutTree(*root);
  EXPECT_EQ(TopLeft(c).y, 0);
  EXPECT_EQ(TopLeft(c).x, 40);  // centred
  EXPECT_EQ(TopLeft(e).y, 40);
  (void)d;
}

TEST_F(LayoutFixture, GridFillsRowsAndTheFitterSizesTheContent) {
  auto* grid_rt = Box(root->gameObject(), {220, 10});
  auto* grid = grid_rt->gameObject()->AddComponent<engine::GridLayoutGroup>();
  grid->cellSize = {50, 40};
  grid->spacing = {10, 5};
  auto* fitter = grid_rt->gameObject()->AddComponent<engine::ContentSizeFitter>();
  fitter->verticalFit = engine::FitMode::PreferredSize;
  std::vector<engine::RectTransform*> cells;
  // The boxes start at 1 by 1 so that a width of 50 afterwards can only come from the grid's
  // cellSize.
  for (int i = 0; i < 7; ++i) cells.push_back(Box(grid_rt->gameObject(), {1, 1}));
  engine::LayoutTree(*root);
  int cols = 0, rows = 0;
  grid->Cells(&cols, &rows);
  EXPECT_EQ(cols, 3);  // a fourth column would need 4 * 50 + 3 * 10 = 230
  EXPECT_EQ(rows, 3);
  // Index 4 is the second cell of the second row: x is 50 + 10 = 60 and y is 40 + 5 = 45.
  EXPECT_EQ(TopLeft(cells[4]).x, 60);
  EXPECT_EQ(TopLeft(cells[4]).y, 45);
  EXPECT_EQ(cells[6]->rect().width, 50);
  EXPECT_FLOAT_EQ(grid_rt->rect().height, 3 * 40 + 2 * 5);
  // Seven cells in two columns make four rows, the last one half filled, so the fitted height
  // grows from 130 to 175 although three columns would still fit.
  grid->constraint = engine::GridConstraint::FixedColumnCount;
  grid->constraintCount = 2;
  engine::LayoutTree(*root);
  EXPECT_FLOAT_EQ(grid_rt->rect().height, 4 * 40 + 3 * 5);
}

TEST_F(LayoutFixture, TextsReportPreferredSizesThroughTheMeasurer) {
  // A stand-alone measurer makes the figures independent of fonts: 10 units a character, 20 a
  // line. A wrap width of zero or less means no wrapping, and a text exactly as wide as the limit
  // stays on one line.
  engine::Text::SetMeasurer([](const engine::Text& t, float wrap) {
    float w = 10.0f * static_cast<float>(t.text.size());
    if (wrap > 0 && w > wrap) return Vector2{wrap, 20.0f * std::ceil(w / wrap)};
    return Vector2{w, 20};
  });
  auto* label_rt = Box(root->gameObject(), {35, 10});
  auto* text = label_rt->gameObject()->AddComponent<engine::Text>();
  text->text = "abcdefg";
  auto* fitter = label_rt->gameObject()->AddComponent<engine::ContentSizeFitter>();
  fitter->verticalFit = engine::FitMode::PreferredSize;
  engine::LayoutTree(*root);
  EXPECT_FLOAT_EQ(label_rt->rect().height, 40);  // 70 wide wrapped at 35: two lines of 20
  // The width has to be fitted before the height is measured. At the new width of 70 the text no
  // longer wraps and needs one line of 20; measured against the old 35 it would still ask for 40.
  fitter->horizontalFit = engine::FitMode::PreferredSize;
  engine::LayoutTree(*root);
  EXPECT_FLOAT_EQ(label_rt->rect().width, 70);
  EXPECT_FLOAT_EQ(label_rt->rect().height, 20);
  // The measurer is static and outlives the test, so it is taken out again or later tests would
  // measure their texts with it.
  engine::Text::SetMeasurer(nullptr);
}

TEST_F(LayoutFixture, FlexibleChildrenShareTheFreeSpaceByWeight) {
  struct Case {
    float flex_a, flex_b;
    bool force_expand;
    float height_a, height_b;
  };
  // Two children of preferred height 30 in a 200 px column: 140 px are free.
  const Case cases[] = {
      {-1, 1, false, 30, 170},  {1, 3, false, 65, 135},
      {-1, -1, true, 100, 100}, {-1, 2, true, 30 + 140.0f / 3, 30 + 280.0f / 3},
      {-1, -1, false, 30, 30},
  };
  for (const Case& c : cases) {
    auto* col = Box(root->gameObject(), {100, 200});
    auto* v = col->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
    v->childControlHeight = v->childControlWidth = true;
    v->childForceExpandHeight = c.force_expand;
    v->childForceExpandWidth = false;
    engine::RectTransform* kids[2];
    const float flex[2] = {c.flex_a, c.flex_b};
    for (int i = 0; i < 2; ++i) {
      kids[i] = Box(col->gameObject(), {20, 10});
      auto* le = kids[i]->gameObject()->AddComponent<engine::LayoutElement>();
      le->preferredHeight = 30;
      le->preferredWidth = 20;
      le->flexibleHeight = flex[i];
      le->flexibleWidth = i == 1 ? 1 : -1;  // fills the column's width though it prefers 20
    }
    engine::LayoutTree(*root);
    SCOPED_TRACE(testing::Message() << "flexible " << c.flex_a << ", " << c.flex_b << " expand "
                                    << c.force_expand);
    EXPECT_NEAR(kids[0]->rect().height, c.height_a, 1e-3);
    EXPECT_NEAR(kids[1]->rect().height, c.height_b, 1e-3);
    // The second child starts where the first one ends, since spacing and padding are left at
    // their defaults.
    EXPECT_NEAR(TopLeft(kids[1]).y, c.height_a, 1e-3);
    EXPECT_FLOAT_EQ(kids[0]->rect().width, 20);
    EXPECT_FLOAT_EQ(kids[1]->rect().width, 100);
    // The column is removed at the end of its case so that finished columns do not pile up under
    // the shared root.
    world.Destroy(col->gameObject());
  }
}

}  // namespace
