// The scroll rectangle as scripts use it: members by name and value-changed listeners.
#include <gtest/gtest.h>

#include "bind/convert.h"
#include "bind/lua_test_util.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/scroll_rect.h"

namespace {

// Drives the component from Lua and checks the result from both sides. Scripts reach the objects
// as globals, and the world is stepped by hand so that listeners have a frame in which to run.
TEST(ScrollRectScript, ScriptsSetPositionsAndHearTheChanges) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  auto state = testsupport::NewState();
  auto* view = world.CreateGameObject("View");
  view->AddComponent<engine::RectTransform>()->set_sizeDelta({100, 50});
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  auto* content = world.CreateGameObject("Content", view->transform())->AddComponent<engine::RectTransform>();
  // The content is larger than the 100 by 50 view by 200 on both axes, which is the distance a
  // normalized position from 0 to 1 covers.
  content->set_sizeDelta({300, 250});
  bind::PushValue(state->L(), engine::Value(static_cast<engine::Object*>(scroll)));
  lua_setglobal(state->L(), "scroll");
  bind::PushValue(state->L(), engine::Value(static_cast<engine::Object*>(content)));
  lua_setglobal(state->L(), "content");
  testsupport::RunLua(*state,
                      "scroll.content = content scroll.movementType = 2 scroll.inertia = false "
                      "seen = {} scroll.onValueChanged:AddListener(function(v) seen[#seen + 1] = v end)");
  // Changes raised while the content is first placed land in this frame. The next script empties
  // `seen`, so the later count of 1 covers the scripted move alone.
  world.Step(*clock, 1.0 / 30);
  testsupport::RunLua(*state, "seen = {} scroll.normalizedPosition = Engine.Vector2(0.25, 0.5)");
  world.Step(*clock, 1.0 / 30);
  EXPECT_EQ(testsupport::RunLua(*state, "return #seen .. ' ' .. seen[1].x .. ' ' .. seen[1].y"),
            "1 0.25 0.5");
  // 0.25 is a quarter short of the middle, and 0.25 * 200 gives the offset of 50.
  EXPECT_EQ(testsupport::RunLua(
                *state,
                "return scroll.horizontalNormalizedPosition .. ' ' .. content.anchoredPosition.x .. ' ' "
                ".. tostring(scroll.isDragging)"),
            "0.25 50 false");
  // Both statements run in one chunk with no frame between them, so the zero velocity comes from
  // StopMovement and not from a world step.
  testsupport::RunLua(*state, "scroll.velocity = Engine.Vector2(0, 5) scroll:StopMovement()");
  EXPECT_EQ(scroll->velocity(), (engine::Vector2{0, 0}));
}

}  // namespace
