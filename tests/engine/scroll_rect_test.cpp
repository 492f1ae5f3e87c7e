#include "engine/ui/scroll_rect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui_button.h"

namespace {

using engine::Input;
using engine::Vector2;

// A 100 x 50 viewport at the centre of a 200 x 100 screen (its top edge at screen y 75) over a
// content 100 x 500 hung from the viewport's top edge.
struct ScrollFixture : ::testing::Test {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::ScrollRect* scroll = nullptr;
  engine::RectTransform* content = nullptr;
  std::vector<Vector2> changes;

  void SetUp() override {
    Input::Reset();
    engine::Screen::SetSize(200, 100);
    world.CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    auto* root = world.CreateGameObject("Canvas");
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<engine::Canvas>()->FitToScreen({200, 100});
    auto* view = world.CreateGameObject("View", root->transform());
    view->AddComponent<engine::RectTransform>()->set_sizeDelta({100, 50});
    view->AddComponent<engine::Image>();
    view->AddComponent<engine::RectMask2D>();
    scroll = view->AddComponent<engine::ScrollRect>();
    auto* list = world.CreateGameObject("Content", view->transform());
    content = list->AddComponent<engine::RectTransform>();
    content->set_anchorMin({0.5f, 1});
    content->set_anchorMax({0.5f, 1});
    content->set_pivot({0.5f, 1});
    content->set_sizeDelta({100, 500});
    scroll->content = engine::Handle<engine::RectTransform>(content);
    scroll->horizontal = false;
    scroll->onValueChanged->AddListener([this](Vector2 v) { changes.push_back(v); });
  }
  void TearDown() override { Input::Reset(); }
  void Frame() { world.Step(*clock, 1.0 / 30); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Press at the first point, one frame per later point, release at the last.
  void Drag(std::vector<Vector2> path) {
    Input::FeedMouseButton(0, true, path.front());
    Frame();
    for (size_t i = 1; i < path.size(); ++i) {
      Input::FeedMouseMove(path[i]);
      Frame();
    }
    Input::FeedMouseButton(0, false, path.back());
    Frame();
  }
  float Y() const { return content->anchoredPosition().y; }
};

TEST_F(ScrollFixture, ADragMovesTheContentAndAFlingGlidesOnAndSlowsDown) {
  // The drag begins at 15 px (past the 10 px threshold); from there the content follows the pointer.
  Input::FeedMouseButton(0, true, {100, 30});
  Frame();
  Input::FeedMouseMove({120, 45});
  Frame();
  Input::FeedMouseMove({130, 65});
  Frame();
  EXPECT_FLOAT_EQ(Y(), 20);
  EXPECT_FLOAT_EQ(content->anchoredPosition().x, 0);  // horizontal scrolling is off
  EXPECT_TRUE(scroll->isDragging());
  Input::FeedMouseButton(0, false, {130, 65});
  Frame();
  EXPECT_FALSE(scroll->isDragging());
  float speed = scroll->velocity().y;
  EXPECT_GT(speed, 100);
  float released_at = Y();
  Frames(3);
  EXPECT_GT(Y(), released_at);
  EXPECT_LT(scroll->velocity().y, speed);
  Frames(300);
  EXPECT_EQ(scroll->velocity().y, 0);
  float rest = Y();
  Frames(5);
  EXPECT_EQ(Y(), rest);
  EXPECT_GT(rest, 20);
  EXPECT_LE(rest, 450);
}

TEST_F(ScrollFixture, APressOnAGlidingListHoldsIt) {
  Drag({{100, 30}, {100, 45}, {100, 65}});
  Frames(2);
  ASSERT_GT(scroll->velocity().y, 0);
  Input::FeedMouseButton(0, true, {100, 50});
  Frame();
  EXPECT_EQ(scroll->velocity().y, 0);
  float held = Y();
  Frames(3);
  EXPECT_EQ(Y(), held);
  Input::FeedMouseButton(0, false, {100, 50});
  Frame();
  // A press elsewhere on the screen leaves a glide alone.
  Drag({{100, 30}, {100, 45}, {100, 65}});
  Input::FeedMouseButton(0, true, {10, 10});
  Frame();
  EXPECT_GT(scroll->velocity().y, 0);
}

TEST_F(ScrollFixture, PastTheEdgeElasticStretchesAndPullsBackClampedStops) {
  struct Case {
    engine::MovementType type;
    bool inertia;
    float while_dragging;  // after a 40 px pull down from the top
  };
  // Rubber: 40 px over a 50 px view shows (1 - 1 / (40 * 0.55 / 50 + 1)) * 50 of it.
  const float rubber = (1 - 1 / (40 * 0.55f / 50 + 1)) * 50;
  for (Case c :
       {Case{engine::MovementType::Elastic, true, -rubber}, Case{engine::MovementType::Clamped, true, 0},
        Case{engine::MovementType::Unrestricted, false, -40}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    content->set_anchoredPosition({0, 0});
    scroll->movementType = c.type;
    scroll->inertia = c.inertia;
    scroll->StopMovement();
    Input::FeedMouseButton(0, true, {100, 70});
    Frame();
    Input::FeedMouseMove({100, 55});
    Frame();
    Input::FeedMouseMove({100, 15});
    Frame();
    EXPECT_NEAR(Y(), c.while_dragging, 1e-3);
    Input::FeedMouseButton(0, false, {100, 15});
    Frame();
    Frames(30);  // one second
    EXPECT_NEAR(Y(), c.type == engine::MovementType::Unrestricted ? -40 : 0, 0.01);
  }
}

TEST_F(ScrollFixture, NormalizedPositionsReadAndSetTheViewAndChangesAreTold) {
  Frame();
  changes.clear();
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);  // at the top
  struct Case {
    float normalized, anchored_y;
  };
  for (Case c : {Case{0, 450}, Case{0.5f, 225}, Case{1, 0}, Case{0.25f, 337.5f}}) {
    scroll->set_verticalNormalizedPosition(c.normalized);
    EXPECT_FLOAT_EQ(Y(), c.anchored_y);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), c.normalized, 1e-5);
    changes.clear();
    Frame();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes[0].y, c.normalized, 1e-5);
    Frames(2);  // nothing moves: nobody is told
    EXPECT_EQ(changes.size(), 1u);
  }
  // Content smaller than the view: the view is at its start.
  content->set_sizeDelta({100, 30});
  scroll->set_verticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);
}

TEST_F(ScrollFixture, TheWheelScrollsBySensitivityAndPointerClicksStillReachItems) {
  scroll->scrollSensitivity = 30;
  Input::FeedMouseMove({100, 50});
  Frame();
  Input::FeedScroll({0, -1});  // one step towards the user: what lies below comes up
  Frame();
  EXPECT_FLOAT_EQ(Y(), 30);
  Input::FeedScroll({0, 2});
  Frame();
  Frames(30);
  EXPECT_NEAR(Y(), 0, 0.01);  // past the top, pulled back
  // An item button under the pointer takes a tap; a drag over it scrolls instead.
  auto* item = world.CreateGameObject("Item", content->transform());
  auto* item_rt = item->AddComponent<engine::RectTransform>();
  item_rt->set_sizeDelta({100, 40});
  // The content's middle: 250 below its top, out of view until the view is halfway down.
  item->AddComponent<engine::Image>();
  int clicks = 0;
  item->AddComponent<engine::Button>()->AddListener([&] { ++clicks; });
  Drag({{100, 50}});
  EXPECT_EQ(clicks, 0);  // clipped away by the viewport's mask
  scroll->set_verticalNormalizedPosition(0.5f);
  Frame();
  Drag({{100, 50}});
  EXPECT_EQ(clicks, 1);
  float before = Y();
  Drag({{100, 40}, {100, 55}, {100, 70}});
  EXPECT_EQ(clicks, 1);
  EXPECT_GT(Y(), before);
}

}  // namespace
