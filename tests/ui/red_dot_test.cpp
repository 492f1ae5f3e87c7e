/*
 * Checks that a RedDot added beside an Image picks that image up at once, and that SetVisible
 * switches the active state of the whole object.
 */
#include "ui/red_dot.h"

#include <gtest/gtest.h>

#include "engine/core/world.h"

namespace {

TEST(RedDot, TakesItsImageAndShowsOrHidesItsObject) {
  engine::World world{std::make_shared<engine::ManualClock>()};
  engine::GameObject* badge = world.CreateGameObject("Badge");
  auto* image = badge->AddComponent<engine::Image>();
  auto* dot = badge->AddComponent<Kelmora::RedDot>();
  EXPECT_EQ(dot->red_dot_img.get(), image);
  dot->SetVisible(false);
  EXPECT_FALSE(badge->activeSelf());
  dot->SetVisible(true);
  EXPECT_TRUE(badge->activeSelf());
}

}  // namespace
