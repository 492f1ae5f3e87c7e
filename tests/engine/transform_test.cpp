/*
 * Checks that transforms turn local values into world ones and back, and that objects are found by
 * name and path. Each test builds its own World on a ManualClock that it never steps, so a
 * setter's effect has to show in the very next read. ExpectNear absorbs the rounding that
 * rotations bring.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.h"

using engine::Vector3;

namespace {
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}
}  // namespace

TEST(Transform, WorldValuesComposeThroughTheHierarchy) {
  engine::World world(std::make_shared<engine::ManualClock>());
  auto* root = world.CreateGameObject("root")->transform();
  auto* child = world.CreateGameObject("child", root)->transform();
  root->set_localPosition({10, 0, 0});
  root->set_localEulerAngles({0, 0, 90});
  root->set_localScale({2, 2, 2});
  child->set_localPosition({1, 0, 0});
  // Scale, then turn, then move: (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (10, 2, 0).
  ExpectNear(child->position(), {10, 2, 0});
  ExpectNear(child->lossyScale(), {2, 2, 2});
  ExpectNear(child->eulerAngles(), {0, 0, 90});
  // The way back runs in reverse: (-10, 0, 0) relative to the root, turned by -90 is (0, 10, 0),
  // halved is (0, 5, 0).
  child->set_position({0, 0, 0});
  ExpectNear(child->localPosition(), {0, 5, 0});
}

TEST(Transform, SetParentKeepsWorldValuesOrLocalOnes) {
  engine::World world(std::make_shared<engine::ManualClock>());
  auto* a = world.CreateGameObject("a")->transform();
  auto* b = world.CreateGameObject("b")->transform();
  a->set_localPosition({5, 0, 0});
  b->set_localPosition({1, 1, 1});
  b->SetParent(a, true);
  ExpectNear(b->position(), {1, 1, 1});
  ExpectNear(b->localPosition(), {-4, 1, 1});
  b->SetParent(nullptr, false);
  ExpectNear(b->position(), {-4, 1, 1});
  // A parent cannot become its own descendant's child.
  b->SetParent(a);
  a->SetParent(b);
  EXPECT_EQ(a->parent(), nullptr);
}

TEST(Transform, FindByNameAndPathAndSiblingOrder) {
  engine::World world(std::make_shared<engine::ManualClock>());
  auto* canvas = world.CreateGameObject("Canvas")->transform();
  auto* panel = world.CreateGameObject("Panel", canvas)->transform();
  auto* first = world.CreateGameObject("Button", panel)->transform();
  auto* second = world.CreateGameObject("Label", panel)->transform();
  EXPECT_EQ(canvas->Find("Panel/Label"), second);
  EXPECT_EQ(canvas->Find("Panel/Missing"), nullptr);
  EXPECT_EQ(world.Find("Canvas/Panel/Button"), first->gameObject());
  EXPECT_EQ(world.Find("Label"), second->gameObject());
  second->SetAsFirstSibling();
  EXPECT_EQ(panel->GetChild(0), second);
  EXPECT_EQ(first->GetSiblingIndex(), 1);
  // Deactivating the panel alone is enough to hide the button below it from Find.
  panel->gameObject()->SetActive(false);
  EXPECT_EQ(world.Find("Canvas/Panel/Button"), nullptr);  // inactive objects are not found
  EXPECT_EQ(world.FindAny("Canvas/Panel/Button"), first->gameObject());
}
