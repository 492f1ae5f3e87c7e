/*
 * Moves an Animator between named states and checks what is read from it. LuaUIState takes the
 * Animator of its own object and compares the current state of layer 0 with UINormal; the second
 * test covers the Animator itself, its default state and its clock.
 */
#include "host/lua_ui_state.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

TEST(LuaUIState, NormalOnlyWhenLayerZeroRestsInUINormal) {
  engine::ScopedLogCapture log;
  engine::World world{std::make_shared<engine::ManualClock>()};
  engine::GameObject* win = world.CreateGameObject("Win");
  // Added before LuaUIState, which is expected to hold it as soon as it is added itself.
  auto* animator = win->AddComponent<engine::Animator>();
  auto* state = win->AddComponent<Kelmora::LuaUIState>();
  EXPECT_EQ(state->_animator.get(), animator);

  EXPECT_FALSE(state->IsNormal());  // no state entered yet
  animator->Play("UIOpen");
  EXPECT_FALSE(state->IsNormal());
  animator->Play("UINormal");
  EXPECT_TRUE(state->IsNormal());
  animator->Play("UIClose", 1);  // other layers do not count
  EXPECT_TRUE(state->IsNormal());
  // A longer name that begins with UINormal does not count: the whole name must match.
  animator->Play("UINormalish");
  EXPECT_FALSE(state->IsNormal());

  engine::GameObject* bare = world.CreateGameObject("Bare");
  // An object without an Animator is simply not normal.
  EXPECT_FALSE(bare->AddComponent<Kelmora::LuaUIState>()->IsNormal());
}

TEST(Animator, DefaultStateAndNormalizedTime) {
  engine::ScopedLogCapture log;
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::GameObject* go = world.CreateGameObject("Win");
  // Inactive while the fields are filled in, so that the animator does not wake with an empty
  // DefaultState.
  go->SetActive(false);
  auto* animator = go->AddComponent<engine::Animator>();
  animator->DefaultState = "UIOpen";
  animator->States = {"UIOpen", "UINormal"};
  // Lengths go by position in States: UIOpen lasts 0.5 s, and UINormal has no entry.
  animator->StateLengths = {0.5f};
  go->SetActive(true);  // wakes with the fields set, as template data does
  EXPECT_EQ(animator->GetCurrentStateName(0), "UIOpen");
  world.Step(*clock, 0.1);
  world.Step(*clock, 0.1);
  // Time is given as a share of the state's length, so 0.2 s in a state of 0.5 s would read 0.4.
  EXPECT_NEAR(animator->GetCurrentNormalizedTime(0), world.time().time / 0.5, 1e-5);
  animator->Play("Missing");
  EXPECT_EQ(animator->GetCurrentStateName(0), "UIOpen");
  EXPECT_TRUE(log->Contains("state 'Missing' could not be found", engine::LogLevel::Warning));
  animator->Play("UINormal");
  world.Step(*clock, 0.1);
  EXPECT_EQ(animator->GetCurrentNormalizedTime(0), 0.0f);  // no length known: time stays
}

}  // namespace
