/*
 * Follows the scene switch screen from creation, through its progress ring, to leaving one scene
 * and entering the next. Exit covers the picture and makes two callbacks in order; Enter uncovers
 * it, calls back and destroys the screen. Both have a silent form with its own timing. The tests
 * also watch the tap effects, which go off when the screen appears and come back only after a full
 * Enter.
 */
#include <gtest/gtest.h>

#include "battle/battle_fixture.h"
#include "battle/touch_effects.h"
#include "world/scene_switch_controller.h"

namespace {

using Kelmora::SceneSwitchController;

class SceneSwitchTest : public battletest::BattleWorld {
 protected:
  // The screen stays inactive while its parts are made and assigned, so the controller starts with
  // its fields filled in. The touch controller gets a frame first, as the screen switches it off
  // on creation.
  void SetUp() override {
    BattleWorld::SetUp();
    touch = Make("Canvas")->AddComponent<Kelmora::TouchEffectController>();
    Frames(1);
    screen = Make("SceneSwitch");
    screen->SetActive(false);
    camera = screen->AddComponent<engine::Camera>();
    circle = Sprite("circle", screen);
    mask = Sprite("mask", screen);
    mask->color = {0, 0, 0, 1};
    mask->gameObject()->SetActive(false);
    symbol = Sprite("symbol", screen);
    tip = Make("tip", screen)->AddComponent<engine::Text>();
    dissolve_go = Make("dissolve");
    ctl = screen->AddComponent<SceneSwitchController>();
    ctl->Circle = circle;
    ctl->BlackMask = mask;
    ctl->Symbol = symbol;
    ctl->Tip = tip;
    screen->SetActive(true);
  }
  // Runs backwards: 180 is an empty ring and 0 a full one, so a progress of 0.5 gives 90.
  float Arc() { return circle->material()->GetFloat("_Arc1"); }
  // Frames until the callback has been called; returns the game time then.
  double TimeOf(battletest::CountingCallback& cb, int max_frames = 200) {
    // A callback that is never called ends the loop after max_frames and a time is still returned,
    // so callers have to check the value or the call count.
    for (int i = 0; i < max_frames && cb.calls == 0; ++i) Frames(1);
    return world->time().time;
  }
  Kelmora::TouchEffectController* touch;
  engine::GameObject *screen, *dissolve_go;
  engine::Camera* camera;
  engine::SpriteRenderer *circle, *mask, *symbol;
  engine::Text* tip;
  SceneSwitchController* ctl;
};

TEST_F(SceneSwitchTest, CreationEmptiesTheRingSurvivesLoadsAndStopsTapSparks) {
  EXPECT_FLOAT_EQ(Arc(), 180);
  EXPECT_FLOAT_EQ(circle->material()->GetFloat("_Arc2"), 180);
  EXPECT_TRUE(screen->dont_destroy_on_load());
  EXPECT_FALSE(touch->isEnableTouch);
}

TEST_F(SceneSwitchTest, TheRingFillsInOneSecondOfPhysicsTimeAndNeverGoesBack) {
  ctl->UpdateProgress(1);
  EXPECT_FALSE(ctl->ProgressDone());
  Frames(15, 1.0 / 30);  // 0.5 s
  EXPECT_NEAR(ctl->GetActualProgress(), 0.5f, 0.021f);
  EXPECT_NEAR(Arc(), 90, 0.021f * 180);
  Frames(15, 1.0 / 30);
  EXPECT_NEAR(ctl->GetActualProgress(), 1, 0.021f);
  Frames(1);
  EXPECT_TRUE(ctl->ProgressDone());
  EXPECT_LE(Arc(), 0.021f * 180);
  float shown = ctl->GetActualProgress();
  // A lower target is ignored: the ring stays where it was instead of running back to 0.3.
  ctl->UpdateProgress(0.3f);
  Frames(10);
  EXPECT_FLOAT_EQ(ctl->GetActualProgress(), shown);
}

TEST_F(SceneSwitchTest, ExitCallsBackOneSecondApartAndBurnsThePicture) {
  auto* d = dissolve_go->AddComponent<Kelmora::DissolveBurningImageEffect>();
  ctl->Dissolve = d;
  battletest::CountingCallback before, after;
  // The callbacks are local variables, so the shared pointers get a deleter that does nothing; the
  // default one would call delete on them.
  auto b = std::shared_ptr<battletest::CountingCallback>(&before, [](auto*) {});
  auto a = std::shared_ptr<battletest::CountingCallback>(&after, [](auto*) {});
  ctl->Exit(b, a, false);
  EXPECT_TRUE(d->renderScreenshot);
  double t_before = TimeOf(before);
  EXPECT_EQ(after.calls, 0);
  EXPECT_TRUE(mask->gameObject()->activeSelf());
  double t_after = TimeOf(after);
  EXPECT_NEAR(t_after - t_before, 1.0, 1.0 / 30 + 1e-6);
  EXPECT_NEAR(d->progress, 1.0f, 1.0f / 30 + 1e-5);
}

TEST_F(SceneSwitchTest, EnterFadesCallsBackAtHalfASecondAndRemovesItself) {
  auto done = std::make_shared<battletest::CountingCallback>();
  // A handle turns false once the object is destroyed, while the raw screen pointer would be left
  // dangling. Tap effects are still off at the callback and return with the destruction.
  engine::Handle<engine::GameObject> alive(screen);
  double start = world->time().time;
  ctl->Enter(done);
  EXPECT_FALSE(camera->enabled());
  double at = TimeOf(*done);
  EXPECT_NEAR(at - start, 0.5, 2.0 / 30);
  EXPECT_LT(symbol->color.a, 0.1f);
  EXPECT_FALSE(touch->isEnableTouch);
  for (int i = 0; i < 30 && alive; ++i) Frames(1);
  EXPECT_FALSE(alive);
  EXPECT_TRUE(touch->isEnableTouch);
}

TEST_F(SceneSwitchTest, EnterSilentCallsBackAtOnceAndLeavesTapSparksOff) {
  auto done = std::make_shared<battletest::CountingCallback>();
  engine::Handle<engine::GameObject> alive(screen);
  ctl->EnterSilent(done);
  EXPECT_EQ(done->calls, 1);
  Frames(3);
  EXPECT_FALSE(alive);
  EXPECT_FALSE(touch->isEnableTouch);
}

TEST_F(SceneSwitchTest, ExitSilentCallsBothAfterSixFrames) {
  auto before = std::make_shared<battletest::CountingCallback>();
  auto after = std::make_shared<battletest::CountingCallback>();
  ctl->ExitSilent(before, after, false);
  // Five frames are too few and seven are enough, which allows one frame of slack around the
  // sixth.
  Frames(5);
  EXPECT_EQ(before->calls, 0);
  Frames(2);
  EXPECT_EQ(before->calls, 1);
  EXPECT_EQ(after->calls, 1);
}

TEST_F(SceneSwitchTest, SetModeShowsTheTip) {
  tip->gameObject()->SetActive(false);
  ctl->SetMode(3, "Loading the next floor");
  EXPECT_EQ(tip->text, "Loading the next floor");
  EXPECT_TRUE(tip->gameObject()->activeSelf());
}

}  // namespace
