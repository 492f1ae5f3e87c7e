// The animation components as scripts use them.
#include <gtest/gtest.h>

#include "bind/convert.h"
#include "bind/lua_test_util.h"
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/anim/frame_animator.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace {

using testsupport::RunLua;

// Builds a clip from JSON text, so that a test can show its keys next to the values it expects.
std::shared_ptr<engine::AnimationClip> ScriptClip(const char* name, const char* text) {
  auto c = engine::AnimationClip::Parse(nlohmann::json::parse(text), name, nullptr);
  c->set_name(name);
  return c;
}

// Sets up one object with an Animator, an Animation and a FrameAnimator, then drives all three
// from Lua. The script calls change the same components that C++ holds, so each side can check
// what the other did.
TEST(AnimScripts, AnimatorLegacyAnimationAndFramesAreReachable) {
  engine::ScopedLogCapture log;
  auto state = testsupport::NewState();
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::GameObject* go = world.CreateGameObject("Number");
  go->AddComponent<engine::Image>();
  auto* animator = go->AddComponent<engine::Animator>();
  auto controller = std::make_shared<engine::AnimatorController>();
  // Scale y runs from 0 to 2 over 2 s, so it equals the seconds played: 1.5 at normalized time
  // 0.75.
  auto spin = ScriptClip(
      "Spin", R"({"wrap": "loop", "length": 2, "curves": [{"field": "scale.y", "keys": [[0, 0], [2, 2]]}]})");
  controller->states = {{"Spin", spin, 1, true, 2, engine::StateNameHash("Spin")}};
  animator->controller = controller;
  auto* anim = go->AddComponent<engine::Animation>();
  // Gives no length; the last key at 2 s sets it, so time 1 is normalized 0.5 and x is 5.
  anim->AddClip(ScriptClip("slash", R"({"curves": [{"field": "position.x", "keys": [[0, 0], [2, 10]]}]})"),
                "slash");
  auto* frames = go->AddComponent<engine::FrameAnimator>();
  frames->AddClip("burst", {std::make_shared<engine::Sprite>(), std::make_shared<engine::Sprite>()},
                  {0.25f, 0.5f});
  bind::PushValue(state->L(), engine::Value(static_cast<engine::Object*>(go)));
  lua_setglobal(state->L(), "go");

  // Leaves animator behind as a Lua global, which the cases below use.
  RunLua(*state, "animator = go:GetComponent('engine.Animator') animator:Play('Spin', 0, 0.25)");
  EXPECT_EQ(RunLua(*state, "return animator:GetCurrentAnimatorStateInfo(0).normalizedTime"), "0.25");
  // 1 s of the 2 s clip adds 0.5 to the starting 0.25.
  animator->Advance(1);
  // The cases run in order on one Lua state and build on each other: one sets the speed to 0 and
  // restarts "Spin" at 0, and a later one reads the slash time set before it. The burst lasts 0.25
  // + 0.5 = 0.75 s.
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      {"return animator:GetCurrentAnimatorStateInfo(0).normalizedTime", "0.75"},
      {"return animator:GetCurrentAnimatorStateInfo(0).length", "2"},
      {"return animator:GetCurrentAnimatorStateInfo(0):IsName('Spin')", "true"},
      {"return animator:GetCurrentAnimatorStateInfo(0).shortNameHash == Engine.Animator.StringToHash('Spin')",
       "true"},
      {"return go.transform.localScale.y", "1.5"},
      {"animator.speed = 0 animator:Play('Spin') return animator.speed", "0"},
      {"local a = go:GetComponent('engine.Animation') local s = a:GetState('slash') s.time = 1 s.enabled = "
       "true "
       "a:Sample() return go.transform.localPosition.x",
       "5"},
      {"return go:GetComponent('engine.Animation'):GetState('slash').normalizedTime", "0.5"},
      {"return go:GetComponent('engine.Animation'):Play('slash') and "
       "go:GetComponent('engine.Animation').isPlaying",
       "true"},
      {"local f = go:GetComponent('engine.FrameAnimator') f:PlayOnce('burst') return f.duration", "0.75"},
      {"return go:GetComponent('engine.FrameAnimator').isPlaying", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunLua(*state, c.code), c.want) << c.code;
  animator->Advance(1);
  // Without the speed of 0 this second would have moved the state to 0.5.
  EXPECT_FLOAT_EQ(animator->GetCurrentNormalizedTime(0), 0) << "speed 0 from the script froze it";
}

}  // namespace
