/*
 * Covers two helpers: one cuts a description into pieces at its square brackets, the other starts
 * an animation from a given moment and shows that pose at once. The playback tests share a manual
 * clock, so time moves only when a test steps the world.
 */
#include "host/animation_utility.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

using Kelmora::AnimationUtility;

// Opening and closing brackets are equal separators and need not match, so n brackets give n + 1
// pieces. "[a][b]" has four and yields five, with empty ones kept at the ends and between
// neighbours; an empty text yields one empty piece.
TEST(AnimationUtility, SplitsAtEveryBracket) {
  struct Case {
    const char* raw;
    std::vector<std::string> pieces;
  } cases[] = {
      {"plain", {"plain"}},
      {"deal [5] damage", {"deal ", "5", " damage"}},
      {"[a][b]", {"", "a", "", "b", ""}},
      {"", {""}},
      {"x]y", {"x", "y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AnimationUtility::SplitSpecificDescription(c.raw), c.pieces) << c.raw;
}

class PlayInFrameTest : public ::testing::Test {
 protected:
  // The order of these members matters: each initialiser uses the one before it.
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::GameObject* avatar = world.CreateGameObject("Avatar");
  engine::Animation* animation = avatar->AddComponent<engine::Animation>();
  void SetUp() override {
    animation->AddClip("idle", 1.0f);
    animation->AddClip("attack", 2.0f);
  }
};

TEST_F(PlayInFrameTest, ShowsThePoseAtStartTimeThenPlaysFromThere) {
  world.Step(*clock, 0.1);
  animation->Play("idle");
  AnimationUtility::PlayAnimationInFrame(avatar, "attack", 0.5f);
  // No step lies between the call and this check, so the pose must have been sampled by the call
  // itself and not by the next update.
  EXPECT_NE(std::ranges::find(animation->last_sample(), std::pair<std::string, float>("attack", 0.5f)),
            animation->last_sample().end());
  EXPECT_TRUE(animation->IsPlaying("attack"));
  EXPECT_FALSE(animation->GetState("idle")->enabled);
  world.Step(*clock, 0.25);
  // Playback goes on from the start time: 0.5 + 0.25 = 0.75 of a 2 second clip.
  EXPECT_FLOAT_EQ(animation->GetState("attack")->time, 0.75f);
}

TEST_F(PlayInFrameTest, AMissingAnimationIsReportedAndChangesNothing) {
  engine::ScopedLogCapture log;
  AnimationUtility::PlayAnimationInFrame(avatar, "dance", 0.5f);
  AnimationUtility::PlayAnimationInFrame(nullptr, "attack", 0.5f);
  EXPECT_FALSE(animation->isPlaying());
  EXPECT_TRUE(log->Contains("'Avatar' has no animation 'dance'", engine::LogLevel::Warning));
  // The null avatar is reported with the same words instead of crashing, which makes the second
  // warning.
  EXPECT_EQ(log->Count("has no animation"), 2u);
}

}  // namespace
