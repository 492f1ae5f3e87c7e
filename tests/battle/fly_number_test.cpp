#include "battle/fly_number.h"

#include <gtest/gtest.h>

#include <cmath>

#include "battle_fixture.h"

namespace {

using Kelmora::FlyNumber;

class FlyNumberTest : public battletest::BattleWorld {
 protected:
  void SetUp() override {
    BattleWorld::SetUp();
    go = Make("number");
    go->SetActive(false);
    animator = go->AddComponent<engine::Animator>();
    for (const char* s : {"Fly_Straight", "Fly_Buff", "Fly_Burst", "Fly_Wuli", "Fly_Mofa", "Fly_Wushuxing",
                          "Fly_Zhiliao", "Fly_Crit"}) {
      // Names and lengths are parallel lists, so both grow together. At a length of 1 s, a state's
      // normalized time equals the seconds played.
      animator->States.push_back(s);
      animator->StateLengths.push_back(1.0f);
    }
    text = Make("Number", go)->AddComponent<engine::Text>();
    text->fontSize = 30;
    shadow1 = Make("shadow1", go)->transform();
    shadow2 = Make("shadow2", go)->transform();
    group = go->AddComponent<engine::CanvasGroup>();
    fly = go->AddComponent<FlyNumber>();
    fly->_group = group;
    go->SetActive(true);
  }
  engine::GameObject* go;
  engine::Animator* animator;
  engine::Text* text;
  engine::Transform *shadow1, *shadow2;
  engine::CanvasGroup* group;
  FlyNumber* fly;
};

TEST_F(FlyNumberTest, MagicMovesRightAndUpAtOnceThenRisesOneUnitPerSecondUntilTheEnd) {
  fly->FlyMagic(true);
  EXPECT_EQ(animator->GetCurrentStateName(0), "Fly_Mofa");
  auto p0 = go->transform()->position();
  EXPECT_FLOAT_EQ(p0.x, 0.5f);
  EXPECT_FLOAT_EQ(p0.y, 1.2f);
  Frames(10, 0.05);
  auto p1 = go->transform()->position();
  // Ten frames of 0.05 s at one unit per second rise 0.5; the tolerance leaves room for one
  // frame's step of 0.05 more or less.
  EXPECT_NEAR(p1.y - p0.y, 0.5f, 0.051f);
  EXPECT_FLOAT_EQ(p1.x, 0.5f);
  EXPECT_FALSE(fly->Finish);
  Frames(20, 0.05);  // past 0.95 of the 1 s clip
  EXPECT_TRUE(fly->Finish);
  EXPECT_FLOAT_EQ(group->alpha, 0);
  EXPECT_FLOAT_EQ(animator->speed, 0);
  float y = go->transform()->position().y;
  Frames(5, 0.05);
  EXPECT_FLOAT_EQ(go->transform()->position().y, y);  // the rise stopped with the number
}

TEST_F(FlyNumberTest, TheNumberFinishesTheFrameItsStateReaches95Percent) {
  fly->FlyStraight();
  animator->Play("Fly_Straight", 0, 0.94f);
  // Ends at about 0.941, just under the limit.
  Frames(1, 0.001);
  EXPECT_FALSE(fly->Finish);
  animator->Play("Fly_Straight", 0, 0.95f);
  // A step of zero time evaluates the state at exactly 0.95, which shows that the limit itself
  // already counts.
  Frames(1, 0.0);
  EXPECT_TRUE(fly->Finish);
  EXPECT_FLOAT_EQ(group->alpha, 0);
}

TEST_F(FlyNumberTest, CritShadowsAreMirroredAroundTheNumberWithinTheForce) {
  fly->FlyCrit(false);
  EXPECT_FLOAT_EQ(go->transform()->position().x, -0.5f);
  EXPECT_FLOAT_EQ(shadow1->localScale().x, 1);
  EXPECT_FLOAT_EQ(shadow2->localScale().y, 1);
  // Eight frames of 0.02 s stay at 0.16 s, long before the number ends.
  for (int i = 0; i < 8; ++i) {
    Frames(1, 0.02);
    auto p = go->transform()->position();
    auto a = shadow1->position(), b = shadow2->position();
    // Mirror images: their midpoint is the number.
    EXPECT_NEAR((a.x + b.x) / 2, p.x, 1e-4);
    EXPECT_NEAR((a.y + b.y) / 2, p.y, 1e-4);
    EXPECT_NEAR((a.z + b.z) / 2, p.z, 1e-4);
    // Checking one shadow is enough, since the midpoint checks tie the other to it.
    EXPECT_LE(std::fabs(b.x - p.x), fly->_force + 1e-5);
    EXPECT_LE(std::fabs(b.y - p.y), fly->_force + 1e-5);
  }
}

TEST_F(FlyNumberTest, ResetRestoresSizeHidesShadowsAndReactivationClearsFinish) {
  fly->SetSize(50);
  EXPECT_EQ(text->fontSize, 50);
  auto* style = Make("plain", go);
  fly->_number = style;
  fly->FlyCrit(true);
  // 2 s, twice the clip length, so the number has surely ended before Reset.
  Frames(40, 0.05);
  ASSERT_TRUE(fly->Finish);
  fly->Reset();
  EXPECT_EQ(text->fontSize, 30);
  // The shadows are hidden by a scale of zero, the style object by being deactivated.
  EXPECT_FLOAT_EQ(shadow1->localScale().x, 0);
  EXPECT_FLOAT_EQ(shadow2->localScale().x, 0);
  EXPECT_FALSE(style->activeSelf());
  EXPECT_FLOAT_EQ(group->alpha, 1);
  EXPECT_TRUE(fly->Finish);  // only activation clears it
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_FALSE(fly->Finish);
}

TEST_F(FlyNumberTest, WithoutAnAnimatorTheFlyOperationsDoNothing) {
  auto* bare = Make("bare")->AddComponent<FlyNumber>();
  bare->FlyBurst(true);
  bare->FlyBuff();
  // The position stays at the origin and the buff flag stays clear, so neither call got as far as
  // starting anything.
  EXPECT_FLOAT_EQ(bare->transform()->position().y, 0);
  EXPECT_FALSE(bare->_playingBuff);
}

}  // namespace
