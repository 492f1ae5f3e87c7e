/*
 * Checks that SetCanvasOrder gives a window one canvas with its own order and layer, changes that
 * same canvas when called again, and that cancelling lifts the override.
 */
#include "host/ui_utility.h"

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace {

using Kelmora::UIUtility;

TEST(UIUtility, CanvasOrderOverridesAndCancels) {
  engine::World world{std::make_shared<engine::ManualClock>()};
  engine::GameObject* window = world.CreateGameObject("Window");
  UIUtility::SetCanvasOrder(window, 40, "Popup");
  auto* canvas = window->GetComponent<engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->overrideSorting);
  EXPECT_EQ(canvas->sortingOrder, 40);
  EXPECT_EQ(canvas->sortingLayerName, "Popup");

  // A second call reuses the canvas.
  UIUtility::SetCanvasOrder(window, 41, "Top");
  EXPECT_EQ(window->components().size(), 2u);  // transform and the one canvas
  EXPECT_EQ(canvas->sortingOrder, 41);

  UIUtility::CancelCanvasOrder(window);
  EXPECT_FALSE(canvas->overrideSorting);
  // Cancelling turns off only the flag; the 41 from the second call stays stored.
  EXPECT_EQ(canvas->sortingOrder, 41);
}

}  // namespace
