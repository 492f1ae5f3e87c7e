/*
 * Runs avatars, their visual effects and walking characters in a small battle world, stepping
 * frames by hand and reading the results from components, property blocks and sent events. The
 * avatar tests play animations through AnimationController and apply effects through the
 * AvatarController linked to it. Objects are mostly assembled while inactive and then switched on,
 * so components wake with their children and settings in place. The walking tests use a navigation
 * mesh and count arrival events, which must come once per move.
 */
#include "battle/avatar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "battle/avatar_fx.h"
#include "battle_fixture.h"
#include "engine/nav/nav_mesh_surface.h"
#include "engine/skeleton/skeletal_animation.h"
#include "engine/skeleton_fixture.h"
#include "engine/ui/event_system.h"
#include "host/event_manager.h"
#include "support/recorder.h"

namespace {

using Kelmora::AnimationController;
using Kelmora::AvatarController;
using Kelmora::ClipSkeleton;

// Reads a shader value from the renderer's own property block, where a single number sits in the
// first component. -100 means that there is no block or no such property, and it lies outside the
// values these tests expect.
float BlockFloat(const engine::SpriteRenderer* r, const char* name) {
  auto* b = r->propertyBlock();
  if (!b) return -100;
  auto* v = b->Find(engine::Shader::PropertyToID(name));
  return v ? v->v.r : -100;
}

class AvatarTest : public battletest::BattleWorld {
 protected:
  void Build(bool with_sub, bool frames = false) {
    avatar = Make("avatar");
    // Kept inactive until everything is attached, so the controller does not wake before the
    // sprites, skeletons and pivots it looks for exist.
    avatar->SetActive(false);
    sprite = Sprite("sprite", avatar);
    skeleton = sprite->gameObject()->AddComponent<ClipSkeleton>();
    // The two lists run in parallel: the duration at an index belongs to the animation at the same
    // index, so "attack" lasts 1.5 seconds.
    skeleton->Animations = {"idle", "attack", "wait"};
    skeleton->Durations = {2.0f, 1.5f, 3.0f};
    if (frames) {
      auto* fa = sprite->gameObject()->AddComponent<engine::Animation>();
      fa->AddClip("walk", 0.8f);
    }
    if (with_sub) {
      sub = Sprite("sub_sprite", avatar);
      sub_skeleton = sub->gameObject()->AddComponent<ClipSkeleton>();
      sub_skeleton->Animations = skeleton->Animations;
      sub_skeleton->Durations = skeleton->Durations;
    }
    auto* pivot = Make("pivot", avatar);
    // Gives the path pivot/body/head. Pivots are asked for relative to the pivot object, hence
    // "body/head" in the test below.
    Make("head", Make("body", pivot));
    controller = avatar->AddComponent<AnimationController>();
    controller->FrameAnimation = frames;
    avatar->SetActive(true);
    // Read only after activation, when the controller has woken and the link is set up.
    av = controller->AvatarController.get();
  }
  engine::GameObject* avatar;
  // The world owns these objects. The sub pointers stay null unless Build was asked for a second
  // sprite.
  engine::SpriteRenderer *sprite, *sub = nullptr;
  ClipSkeleton *skeleton, *sub_skeleton = nullptr;
  AnimationController* controller;
  AvatarController* av;
};

TEST_F(AvatarTest, CreationLinksTheTwoControllersAndFindsPivots) {
  Build(true);
  ASSERT_NE(av, nullptr);
  EXPECT_EQ(av->AnimationCntroller.get(), controller);
  EXPECT_EQ(av->sprite.get(), sprite->gameObject());
  EXPECT_EQ(av->sub_sprite.get(), sub->gameObject());
  EXPECT_TRUE(controller->HasPivot("body/head"));
  EXPECT_FALSE(controller->HasPivot("tail"));
}

TEST_F(AvatarTest, PlayFallsBackAndReportsDurations) {
  Build(true);
  skeleton->SetAnimation(0, "attack", true);
  struct Case {
    const char* name;
    bool loop, in_battle;
    float duration;
    const char* playing;
  };
  // The rows share one controller and depend on their order. A looped play reports 0.1 instead of
  // the clip's 2 seconds. "jump" does not exist: in battle it reports the 3 seconds of "wait",
  // elsewhere the 2 of "idle", and in both cases the "idle" started by the second row keeps
  // playing.
  for (auto c : {Case{"attack", false, false, 1.5f, "attack"}, Case{"idle", true, false, 0.1f, "idle"},
                 Case{"jump", false, true, 3.0f, "idle"}, Case{"jump", false, false, 2.0f, "idle"}}) {
    controller->IsInBattle = c.in_battle;
    EXPECT_FLOAT_EQ(controller->Play(c.name, c.loop), c.duration) << c.name;
    EXPECT_EQ(skeleton->CurrentAnimation(0), c.playing) << c.name;
    // The second sprite has to follow the first on every play, or the two layers of the avatar
    // would show different animations.
    EXPECT_EQ(sub_skeleton->CurrentAnimation(0), c.playing) << c.name;
  }
  // No "wait": the battle fallback is "idle"; the current animation stays.
  skeleton->Animations = {"idle", "attack"};
  controller->IsInBattle = true;
  skeleton->SetAnimation(0, "attack", true);
  EXPECT_FLOAT_EQ(controller->Play("jump", false), 2.0f);
  EXPECT_EQ(skeleton->CurrentAnimation(0), "attack");
}

// The avatar drives the skeletal runtime itself through the bridge added beside it.
TEST_F(AvatarTest, ARuntimeSkeletonPlaysPausesAndReportsItsDurations) {
  avatar = Make("avatar");
  avatar->SetActive(false);
  sprite = Sprite("sprite", avatar);
  auto j = skeleton_test::InheritanceSkeleton();
  // An animation's length is the time of its last key, so this one lasts 2 seconds and "attack"
  // below lasts 1.5.
  j["animations"]["idle"]["bones"]["root"]["translate"] = {{{"time", 0}, {"x", 0}},
                                                           {{"time", 2}, {"x", 100}}};
  j["animations"]["attack"]["bones"]["root"]["rotate"] = {{{"time", 0}, {"value", 0}},
                                                          {{"time", 1.5}, {"value", 90}}};
  auto asset = std::make_shared<engine::SkeletonDataAsset>();
  asset->json = j.dump();
  asset->jsonFile = "hero.json";
  auto* runtime = sprite->gameObject()->AddComponent<engine::SkeletalAnimation>();
  runtime->skeletonDataAsset = asset;
  runtime->AnimationName = "idle";
  controller = avatar->AddComponent<AnimationController>();
  // Activation comes after the asset and the start animation are set, because the runtime builds
  // its skeleton from them.
  avatar->SetActive(true);
  ASSERT_TRUE(runtime->valid());
  Kelmora::ISkeletonAnimation* bridge = Kelmora::FindSkeleton(sprite->gameObject());
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(Kelmora::FindSkeleton(sprite->gameObject()), bridge) << "one bridge per skeleton";
  EXPECT_EQ(bridge->ConfiguredAnimation(), "idle");
  EXPECT_FLOAT_EQ(controller->Play("attack", false), 1.5f);
  EXPECT_EQ(runtime->GetCurrentAnimationName(0), "attack");
  controller->Pause();
  // Pausing stops the track by setting its time scale to 0, so the animation and its position are
  // kept and resuming goes on from there.
  EXPECT_FLOAT_EQ(runtime->GetTrackTimeScale(0), 0);
  controller->Resume();
  EXPECT_FLOAT_EQ(runtime->GetTrackTimeScale(0), 1);
  EXPECT_FLOAT_EQ(bridge->AnimationDuration("idle"), 2);
  EXPECT_FALSE(bridge->HasAnimation("jump"));
}

TEST_F(AvatarTest, PausedPlayReturnsShortAndChangesNothing) {
  Build(false);
  controller->Play("idle", true);
  controller->Pause();
  EXPECT_FLOAT_EQ(skeleton->TrackTimeScale(0), 0);
  // The 0.1 is the reply to a play that was ignored; the 1.5 seconds of "attack" would make a
  // caller wait for an animation that never started.
  EXPECT_FLOAT_EQ(controller->Play("attack", false), 0.1f);
  EXPECT_EQ(skeleton->CurrentAnimation(0), "idle");
  controller->Resume();
  EXPECT_FLOAT_EQ(skeleton->TrackTimeScale(0), 1);
}

// With FrameAnimation set, the controller plays clips of the engine's Animation component. The
// skeleton added by Build does not decide the duration here.
TEST_F(AvatarTest, FrameAnimationPlaysTheClipAndReturnsItsLength) {
  Build(false, true);
  EXPECT_FLOAT_EQ(controller->Play("walk", false), 0.8f);
  EXPECT_TRUE(controller->fa->IsPlaying("walk"));
  controller->Stop();
  EXPECT_FALSE(controller->fa->isPlaying());
}

TEST_F(AvatarTest, HighlightDrawsAboveTheCardsAndRestores) {
  Build(false);
  sprite->sortingLayerName = "Default";
  sprite->sortingOrder = 7;
  // Highlighting has to remember the layer and order it replaces, since the switch back passes no
  // values.
  av->HighLight(true);
  EXPECT_EQ(sprite->sortingLayerName, "Card");
  EXPECT_EQ(sprite->sortingOrder, 1011);
  av->HighLight(false);
  EXPECT_EQ(sprite->sortingLayerName, "Default");
  EXPECT_EQ(sprite->sortingOrder, 7);
}

TEST_F(AvatarTest, BothSpritesComeBackAtTheSubSpritesFormerOrder) {
  Build(true);
  sprite->sortingOrder = 7;
  sub->sortingOrder = 9;
  av->HighLight(true);
  av->HighLight(false);
  EXPECT_EQ(sprite->sortingOrder, 9);
  EXPECT_EQ(sub->sortingOrder, 9);
}

TEST_F(AvatarTest, WhiteFadesThroughTheBlockAndPausesUntilTurnedBack) {
  Build(false);
  // Kept for the comparison at the end: the fade writes to the property block only, so other
  // renderers that share this material are not whitened.
  auto shared = sprite->sharedMaterial();
  av->TurnWhite(true, 0);
  EXPECT_FLOAT_EQ(BlockFloat(sprite, "_White"), 1);
  av->TurnWhite(false, 0);
  EXPECT_FLOAT_EQ(BlockFloat(sprite, "_White"), 0);
  av->TurnWhite(true, 0.5f);
  EXPECT_TRUE(controller->PauseFlag);
  // The frames add up to 0.6 seconds for a fade of 0.5. One step of 0.1 is a fifth of the fade, so
  // the tolerance of 0.21 allows for a fade that is one step behind.
  Frames(6, 0.1);
  EXPECT_NEAR(BlockFloat(sprite, "_White"), 1, 0.21);
  // The end of the fade does not lift the pause; only turning the white off does.
  EXPECT_TRUE(controller->PauseFlag);
  av->TurnWhite(false, 0);
  EXPECT_FALSE(controller->PauseFlag);
  EXPECT_EQ(sprite->sharedMaterial(), shared);
}

TEST_F(AvatarTest, GoldAndUnrealWriteTheirValuesAndAddOneComponentEach) {
  Build(true);
  av->TurnGold(true, 1);
  // The second call must reuse the component that the first one added; the count below would be 2
  // if each call added its own.
  av->TurnGold(true, 1);
  int golds = 0;
  for (auto& c : sprite->gameObject()->components())
    golds += engine::Cast<Kelmora::AvatarGoldFX>(c.get()) ? 1 : 0;
  EXPECT_EQ(golds, 1);
  EXPECT_FLOAT_EQ(BlockFloat(sprite, "_ShowGold"), 1);
  EXPECT_FLOAT_EQ(BlockFloat(sub, "_ShowGold"), 1);
  av->TurnGold(false, 1);
  EXPECT_FLOAT_EQ(BlockFloat(sub, "_ShowGold"), 0);
  av->TurnUnreal(true, 1);
  // Unreal makes the sprite half transparent, and turning it off writes 1 back instead of removing
  // the value.
  EXPECT_FLOAT_EQ(BlockFloat(sprite, "_Transparency"), 0.5f);
  av->TurnUnreal(false, 1);
  EXPECT_FLOAT_EQ(BlockFloat(sprite, "_Transparency"), 1);
}

TEST_F(AvatarTest, ShieldGlowBreathesDownAndUpOverSixSeconds) {
  auto* shield = Make("shield");
  auto* entity = Sprite("entity", shield);
  auto* ms = shield->AddComponent<Kelmora::MithrilShield>();
  ms->Entity = entity->gameObject();
  Frames(1, 0);  // start; the first frame has no time step
  struct Case {
    double step;
    float glow;
  };
  // The steps add up. The glow falls from 1 to 0 in 3 seconds and rises again in the next 3: 0.5
  // after 1.5 seconds, 0 after 3 and 1 after 6.
  for (auto [step, glow] : {Case{1.5, 0.5f}, Case{1.5, 0}, Case{3.0, 1}}) {
    // Rounded because 1.5 / 0.1 need not be exactly 15 in floating point, and a plain cast could
    // lose a frame.
    Frames(static_cast<int>(std::lround(step / 0.1)), 0.1);
    EXPECT_NEAR(BlockFloat(entity, "_Glow"), glow, 1e-4) << step;
  }
  ms->Glow(true);
  Frames(1, 1.0);
  EXPECT_FLOAT_EQ(BlockFloat(entity, "_Glow"), 1);  // breathing stopped
}

TEST_F(AvatarTest, FloatingBobsUpThenDown) {
  Frames(1);  // the first frame has no time step
  auto* ch = Make("ch")->AddComponent<Kelmora::CharacterFloating>();
  // One second takes the object to its highest point, 0.125, and the next second brings it back to
  // 0.
  Frames(10, 0.1);
  EXPECT_NEAR(ch->transform()->localPosition().y, 0.125f, 1e-4);
  Frames(10, 0.1);
  EXPECT_NEAR(ch->transform()->localPosition().y, 0, 1e-4);
}

TEST_F(AvatarTest, CharacterAnimationScalesItsDuration) {
  auto* go = Make("hero");
  auto* sk = go->AddComponent<ClipSkeleton>();
  sk->Animations = {"run"};
  sk->Durations = {2};
  auto* ca = go->AddComponent<Kelmora::CharacterAnimation>();
  // The returned time is the clip length divided by the speed: 2 seconds at speed 2 give 1. An
  // unknown animation returns 0, with no fallback as in AnimationController.
  EXPECT_FLOAT_EQ(ca->Play("run", 2, true), 1);
  EXPECT_FLOAT_EQ(sk->timeScale, 2);
  EXPECT_FLOAT_EQ(ca->Play("fly", 1, true), 0);
}

class MoveBoundingTest : public battletest::BattleWorld {
 protected:
  void SetUp() override {
    BattleWorld::SetUp();
    // Set after the base set-up and cleared before the base tear-down, because the lookup captures
    // this test and must not be called once it is gone.
    Kelmora::EventManager::instance().SetDispatcherLookup([this]() -> engine::Callback { return events; });
  }
  void TearDown() override {
    Kelmora::EventManager::instance().SetDispatcherLookup(nullptr);
    BattleWorld::TearDown();
  }
  // Counts arrivals over the whole test, so a second event for the same move shows up even several
  // frames later.
  int Arrivals() const {
    int n = 0;
    for (auto& c : events->calls) n += c[0].AsString() == "DUNGEON_CHARACTER_FINISHED" ? 1 : 0;
    return n;
  }
  std::shared_ptr<testsupport::Recorder> events = std::make_shared<testsupport::Recorder>();
};

TEST_F(MoveBoundingTest, ArrivalIsSentOncePerMoveWithTheId) {
  Make("ground")->AddComponent<engine::NavMeshSurface>();
  auto* go = Make("walker");
  auto* agent = go->AddComponent<engine::NavMeshAgent>();
  agent->speed = 10;
  auto* mb = go->AddComponent<Kelmora::MoveBounding>();
  // Lets the surface and the agent start before the move is asked for.
  Frames(1);
  mb->Init(42);
  mb->Radius(), mb->SetRadius(0.75f);
  EXPECT_FLOAT_EQ(agent->radius, 0.75f);
  mb->Move({3, 4, 0});
  // Half of the 5 units is spent speeding up at 8, which gives a peak of about 6.3 (the square
  // root of 2 * 8 * 2.5), so the limit of 10 is never reached.
  Frames(60);  // 5 units at up to 10 a second, speeding up and braking at 8
  // Must stop the test on failure: the next line reads the last recorded call, and there may be
  // none.
  ASSERT_EQ(Arrivals(), 1);
  EXPECT_EQ(events->calls.back()[2].AsInt(), 42);
  EXPECT_TRUE(mb->_NotMoving);
  Frames(5);
  EXPECT_EQ(Arrivals(), 1);
}

TEST_F(MoveBoundingTest, ADestinationDifferingOnlyInDepthArrivesNextFrame) {
  Make("ground")->AddComponent<engine::NavMeshSurface>();
  auto* go = Make("walker");
  // With speed 0 the walker cannot move at all, so the arrival can only come from comparing x and
  // y and ignoring the depth of 5.
  go->AddComponent<engine::NavMeshAgent>()->speed = 0;
  auto* mb = go->AddComponent<Kelmora::MoveBounding>();
  Frames(1);
  mb->Move({0, 0, 5});
  Frames(1);
  EXPECT_EQ(Arrivals(), 1);
}

}  // namespace

namespace {

TEST_F(MoveBoundingTest, AWalkerGoesAroundAWallOnTheMeshAndArrivesOnce) {
  auto* ground = Make("ground");
  // The surface is switched on only after the wall is in its obstacle list, so that the mesh it
  // builds has the wall cut out.
  ground->SetActive(false);
  auto* surface = ground->AddComponent<engine::NavMeshSurface>();
  auto* wall = Make("wall");
  // The wall is centred on the origin and spans y from -8 to 8, right across the straight line
  // from -5 to 5.
  wall->AddComponent<engine::BoxCollider2D>()->size = {1, 16};
  surface->obstacles.emplace_back(wall);
  ground->SetActive(true);
  auto* go = Make("walker");
  go->transform()->set_position({-5, 0, 0});
  go->AddComponent<engine::NavMeshAgent>()->speed = 10;
  auto* mb = go->AddComponent<Kelmora::MoveBounding>();
  Frames(1);
  mb->Init(7);
  mb->Move({5, 0, 0});
  float max_y = 0;
  for (int i = 0; i < 120 && Arrivals() == 0; ++i) {
    Frames(1);
    // The absolute value is taken because the path may round either end of the wall. Any way round
    // has to go beyond 8.
    max_y = std::max(max_y, std::fabs(go->transform()->position().y));
  }
  EXPECT_EQ(Arrivals(), 1);
  EXPECT_GT(max_y, 8);  // it went round the wall's end
  EXPECT_NEAR(go->transform()->position().x, 5, 0.01);
}

}  // namespace
