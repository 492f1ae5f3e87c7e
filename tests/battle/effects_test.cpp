/*
 * Runs the battle effect components in a simulated world, a set number of frames at a time, and
 * checks what they leave behind: positions, colours, active flags, log lines and events. The
 * fixture clears the global input state and routes EventManager's callback into a recorder, so a
 * test feeds input, steps frames, and then reads the component or the recorded calls. Input
 * reaches the components when a frame runs, so each feed is followed by a step before its result
 * is checked. Screen size and platform are global as well, and the tests that depend on them set
 * them first.
 */
#include "battle/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "battle/skeleton.h"
#include "battle/touch_effects.h"
#include "battle_fixture.h"
#include "engine/core/application.h"
#include "engine/core/input.h"
#include "host/event_manager.h"
#include "support/recorder.h"

namespace {

using namespace Kelmora;

class EffectsTest : public battletest::BattleWorld {
 protected:
  void SetUp() override {
    BattleWorld::SetUp();
    engine::Input::Reset();
    // The lambda captures this, so the lookup must not outlive the fixture; TearDown puts nullptr
    // in its place before the base fixture is torn down.
    EventManager::instance().SetDispatcherLookup([this]() -> engine::Callback { return events; });
    Frames(1);  // the first frame has no time step
  }
  void TearDown() override {
    EventManager::instance().SetDispatcherLookup(nullptr);
    engine::Input::Reset();
    BattleWorld::TearDown();
  }
  // Picks the recorded calls whose first argument is the event name and returns copies of their
  // whole argument lists. The name stays at index 0, so payload indices in the tests are shifted
  // by it, and a result taken earlier does not grow with later events.
  std::vector<std::vector<engine::Value>> Events(const std::string& name) const {
    std::vector<std::vector<engine::Value>> out;
    for (auto& c : events->calls)
      if (c[0].AsString() == name) out.push_back(c);
    return out;
  }
  // Shared because the lookup hands the same recorder out as an engine::Callback while the tests
  // go on reading its calls.
  std::shared_ptr<testsupport::Recorder> events = std::make_shared<testsupport::Recorder>();
};

TEST_F(EffectsTest, CameraShakeStartsNearForceOver1Point3AndReturnsExactly) {
  auto* cam = Make("cam");
  cam->transform()->set_position({1.5f, -2.25f, -10});
  auto* shake = cam->AddComponent<CamShake>();
  Frames(1);
  shake->LittleShake();
  EXPECT_FLOAT_EQ(shake->Duration, 1.2f);
  Frames(1, 0.1);
  // First frame: offsets drawn within 0.2 / 1.3 of the start.
  EXPECT_NEAR(shake->Force, 0.2f / 1.3f, 1e-6);
  auto p = cam->transform()->position();
  // 0.2 / 1.3 is about 0.15385, so 0.154 is that bound rounded up.
  EXPECT_LE(std::fabs(p.x - 1.5f), 0.154f);
  EXPECT_LE(std::fabs(p.y + 2.25f), 0.154f);
  EXPECT_FLOAT_EQ(p.z, -10);
  // Twenty steps of 0.1 s make 2 s, well past the 1.2 s duration. The position is then compared
  // exactly, not within a tolerance, so leftover drift from summed offsets would fail.
  Frames(20, 0.1);
  EXPECT_FALSE(shake->m_isShaking);
  p = cam->transform()->position();
  EXPECT_EQ(p.x, 1.5f);
  EXPECT_EQ(p.y, -2.25f);
  EXPECT_EQ(p.z, -10);
}

TEST_F(EffectsTest, TapScaleFollowsTheWiderSideOfTheDesignRatio) {
  // The two cases imply a 1334 x 750 design. 2340 / 1080 is about 2.17, wider than 1334 / 750 at
  // about 1.78, so the height sets the scale; 1024 / 768 is about 1.33, narrower, so the width
  // does.
  EXPECT_FLOAT_EQ(TouchEffectController::ScaleFor(2340, 1080), 750.0f / 1080);
  EXPECT_FLOAT_EQ(TouchEffectController::ScaleFor(1024, 768), 1334.0f / 1024);
}

TEST_F(EffectsTest, TapSpawnsAtTheScaledPointAndEffectsReturnToThePoolAfterTheirDuration) {
  engine::Screen::SetSize(2340, 1080);
  engine::Application::set_platform(engine::RuntimePlatform::LinuxPlayer);
  auto sample = std::make_shared<engine::Template>();
  sample->data = {{"name", "spark"},
                  {"components", {{{"type", "Kelmora.EffectController"}, {"fields", {{"Duration", 1}}}}}}};
  auto* holder = Make("touch");
  auto* touch = holder->AddComponent<TouchEffectController>();
  touch->fxSample = sample;
  // The centre of a 2340 x 1080 screen, which has to map to local (0, 0).
  engine::Input::FeedMouseButton(0, true, {1170, 540});
  Frames(1, 0.1);
  engine::Input::FeedMouseButton(0, false, {1170, 540});
  ASSERT_EQ(touch->activatedFXList.size(), 1u);
  auto* fx = touch->activatedFXList[0].get();
  auto p = fx->transform()->localPosition();
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_FLOAT_EQ(p.y, 0);
  EXPECT_EQ(fx->transform()->parent(), holder->transform());
  Frames(10, 0.1);  // 1.0 s: not yet more than the duration
  EXPECT_EQ(touch->activatedFXList.size(), 1u);
  // The eleventh step after the tap takes the effect past its 1 s, and it moves from the active
  // list to the pool.
  Frames(1, 0.1);
  EXPECT_TRUE(touch->activatedFXList.empty());
  ASSERT_EQ(touch->pool.size(), 1u);
  EXPECT_FALSE(fx->activeSelf());
  // The next tap reuses the pooled object, at its own place.
  engine::Input::FeedMouseButton(0, true, {2340, 0});
  Frames(1, 0.1);
  engine::Input::FeedMouseButton(0, false, {2340, 0});
  ASSERT_EQ(touch->activatedFXList.size(), 1u);
  // The same address as the first spark proves reuse; a fresh instance would also have left the
  // pool filled.
  EXPECT_EQ(touch->activatedFXList[0].get(), fx);
  EXPECT_TRUE(touch->pool.empty());
  // The corner lies (1170, -540) from the centre; times 750 / 1080 that gives (812.5, -375).
  EXPECT_NEAR(fx->transform()->localPosition().x, 1170 * 750.0f / 1080, 1e-3);
  EXPECT_NEAR(fx->transform()->localPosition().y, -540 * 750.0f / 1080, 1e-3);
  touch->EnableTouchEffect(false);
  engine::Input::FeedMouseButton(0, true, {10, 10});
  Frames(1, 0.1);
  // The one left is the spark of the second tap, still within its 1 s; the tap at (10, 10) added
  // nothing.
  EXPECT_EQ(touch->activatedFXList.size(), 1u);
}

// Phone touches on a 2340 x 1080 screen: a spark for every finger that went down this frame, at its
// own place (also a quick tap that went down and up between two frames), none for a finger that
// stays, moves or lifts, and none for the mouse on a phone.
TEST_F(EffectsTest, PhoneTouchesSparkWhereEachFingerWentDown) {
  engine::Screen::SetSize(2340, 1080);
  engine::Application::set_platform(engine::RuntimePlatform::Android);
  auto sample = std::make_shared<engine::Template>();
  // A duration of 100 keeps the sparks alive for the whole test, so the active list just grows and
  // its change in size counts the new ones.
  sample->data = {{"name", "spark"},
                  {"components", {{{"type", "Kelmora.EffectController"}, {"fields", {{"Duration", 100}}}}}}};
  auto* touch = Make("touch")->AddComponent<TouchEffectController>();
  touch->fxSample = sample;
  using engine::TouchPhase;
  const float s = 750.0f / 1080;
  // The cases share one controller and run in order: finger 1 goes down in the first, then stays,
  // moves and lifts in the next three. Reordering them would change what each one means.
  struct Case {
    const char* what;
    std::function<void()> feed;
    std::vector<engine::Vector2> sparks;
  };
  const Case cases[] = {
      {"a finger goes down at the centre",
       [] {
         engine::Input::FeedTouch(1, TouchPhase::Began, {1170, 540});
       },
       {{0, 0}}},
      {"it stays down", [] {}, {}},
      {"it moves",
       [] {
         engine::Input::FeedTouch(1, TouchPhase::Moved, {1500, 600});
       },
       {}},
      {"it lifts",
       [] {
         engine::Input::FeedTouch(1, TouchPhase::Ended, {1500, 600});
       },
       {}},
      {"two fingers in the corners at once",
       [] {
         // The corners are (1170, -540) and (-1170, 540) from the centre, which scale to (812.5,
         // -375) and (-812.5, 375).
         engine::Input::FeedTouch(2, TouchPhase::Began, {2340, 0});
         engine::Input::FeedTouch(3, TouchPhase::Began, {0, 1080});
       },
       {{1170 * s, -540 * s}, {-1170 * s, 540 * s}}},
      {"a quick tap, down and up within one frame",
       [] {
         // Both phases are fed before a single frame, so looking at the finger's final state alone
         // would miss the tap. The point is (-585, -270) from the centre, or (-406.25, -187.5)
         // after scaling.
         engine::Input::FeedTouch(4, TouchPhase::Began, {585, 270});
         engine::Input::FeedTouch(4, TouchPhase::Ended, {585, 270});
       },
       {{-585 * s, -270 * s}}},
      {"the mouse on a phone",
       [] {
         engine::Input::FeedMouseButton(0, true, {10, 10});
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = touch->activatedFXList.size();
    c.feed();
    Frames(1);
    // An assertion that ends the test, because the loop below indexes the list by the expected
    // count.
    ASSERT_EQ(touch->activatedFXList.size() - before, c.sparks.size());
    for (size_t i = 0; i < c.sparks.size(); ++i) {
      // New sparks are appended in the order the fingers were fed, so they start at index before.
      auto p = touch->activatedFXList[before + i]->transform()->localPosition();
      EXPECT_NEAR(p.x, c.sparks[i].x, 1e-3);
      EXPECT_NEAR(p.y, c.sparks[i].y, 1e-3);
    }
  }
  // The platform is global, so it goes back to the desktop value for the tests that follow.
  engine::Application::set_platform(engine::RuntimePlatform::LinuxPlayer);
}

TEST_F(EffectsTest, RingPieceFadesInWithAWhiteFlashAtThirtyPercent) {
  auto* go = Make("piece");
  auto* r = go->AddComponent<engine::SpriteRenderer>();
  auto* piece = go->AddComponent<RingPiece>();
  piece->TurnWhite(1);
  EXPECT_FLOAT_EQ(r->color.a, 0);
  // Looks the value up again on each call, since it changes as the frames run; the scalar is read
  // from the r component of the property.
  auto white = [&] { return r->propertyBlock()->Find(engine::Shader::PropertyToID("_White"))->v.r; };
  // 0.3 s of the 1 s fade: alpha has reached 0.3 just as the white peaks at 1.
  Frames(3, 0.1);
  EXPECT_NEAR(white(), 1, 1e-4);
  EXPECT_NEAR(r->color.a, 0.3f, 1e-4);
  EXPECT_FALSE(piece->Finished);
  // Eleven frames make 1.1 s, so the fade is over, the white has died away and Finished is set.
  Frames(8, 0.1);
  EXPECT_NEAR(r->color.a, 1, 1e-4);
  EXPECT_NEAR(white(), 0, 1e-4);
  EXPECT_TRUE(piece->Finished);
}

TEST_F(EffectsTest, HpBarSlidesTheSeparatorAndBothBars) {
  auto* bar = Make("bar")->AddComponent<DualHPBar>();
  auto image = [&](const char* n) {
    auto* go = Make(n);
    go->AddComponent<engine::RectTransform>();
    return go->AddComponent<engine::Image>();
  };
  bar->Sep = image("sep");
  bar->AllyHPBar = image("ally");
  bar->EnemyHPBar = image("enemy");
  bar->Slide(0.25f);
  // With the width of 568 from the log, 0.25 gives the ally 142 and the enemy the other 426. The
  // separator is measured from the middle: (0.25 - 0.5) x 568 = -142.
  EXPECT_FLOAT_EQ(bar->Sep->transform()->localPosition().x, -142);
  EXPECT_FLOAT_EQ(bar->AllyHPBar->rectTransform()->offsetMax().x, 142);
  EXPECT_FLOAT_EQ(bar->EnemyHPBar->rectTransform()->sizeDelta().x, 426);
  EXPECT_TRUE(log->Contains("PERCENTAGE 0.25 568"));
}

TEST_F(EffectsTest, SpeedBannerChoosesSlashOrFirstAttacker) {
  struct Case {
    int ally, enemy;
    bool slash_wanted;
    float threshold;
    const char* state;
    bool slash, ally_first, enemy_first;
  };
  // 120 / 100 sits right on the 1.2 threshold and still slashes, so the limit is inclusive. 110 /
  // 100 falls short and names the faster ally; in the last case no slash is wanted and the enemy
  // is faster.
  for (auto c : {Case{120, 100, true, 1.2f, "slash", true, false, false},
                 Case{110, 100, true, 1.2f, "atk_first", false, true, false},
                 Case{90, 100, false, 0, "atk_first", false, false, true}}) {
    auto* go = Make("banner");
    auto* animator = go->AddComponent<engine::Animator>();
    auto* sc = go->AddComponent<SpeedCompare>();
    sc->AllyText = Make("a", go)->AddComponent<engine::Text>();
    sc->EnemyText = Make("e", go)->AddComponent<engine::Text>();
    // The markers start hidden, so one found active after Init was shown by Init.
    for (auto* h : {&sc->Slash, &sc->AllyAtkFirst, &sc->EnemyAtkFirst}) {
      *h = Make("marker", go);
      (*h)->SetActive(false);
    }
    sc->Init(c.ally, c.enemy, c.slash_wanted, c.threshold);
    EXPECT_EQ(animator->GetCurrentStateName(0), c.state);
    EXPECT_EQ(sc->Slash->activeSelf(), c.slash);
    EXPECT_EQ(sc->AllyAtkFirst->activeSelf(), c.ally_first);
    EXPECT_EQ(sc->EnemyAtkFirst->activeSelf(), c.enemy_first);
    EXPECT_EQ(sc->AllyText->text, std::to_string(c.ally));
  }
}

TEST_F(EffectsTest, EffectWithoutItsChildLogsAndAnswersItsDuration) {
  auto* go = Make("boom");
  // Built while inactive, so that the component starts on activation with its fields and children
  // already in place.
  go->SetActive(false);
  auto* ec = go->AddComponent<EffectController>();
  ec->Duration = 0.7f;
  go->SetActive(true);
  EXPECT_TRUE(log->Contains("EFFECT IS NULL: boom", engine::LogLevel::Error));
  EXPECT_FLOAT_EQ(ec->Play(), 0.7f);

  auto* full = Make("beam");
  full->SetActive(false);
  // The skeleton sits on a child named "effect", which the first object lacks.
  auto* sk = Make("effect", full)->AddComponent<ClipSkeleton>();
  sk->Animations = {"hit", "loop"};
  sk->Durations = {1.25f, 0.2f};
  sk->AnimationName = "hit";
  auto* fc = full->AddComponent<EffectController>();
  fc->Duration = 0.5f;
  full->SetActive(true);
  // The 1.25 s of "hit" wins over the Duration of 0.5, while "loop", with a clip of 0.2 s, answers
  // the 0.5.
  EXPECT_FLOAT_EQ(fc->Play(), 1.25f);
  EXPECT_FLOAT_EQ(fc->SkeletonPlayAnimation("loop", true), 0.5f);
  EXPECT_EQ(sk->CurrentAnimation(0), "loop");
}

TEST_F(EffectsTest, LayerFollowingCopiesTheLeadersLayerToChildrenAndItself) {
  auto* go = Make("fx");
  auto* own = go->AddComponent<engine::SpriteRenderer>();
  auto* child = Sprite("c", go);
  // Has no parent, so the leader is not among the children that get written.
  auto* leader = Sprite("leader", nullptr);
  leader->sortingLayerName = "Card";
  leader->sortingOrder = 33;
  go->AddComponent<SyncEffectLayer>()->Spr = leader;
  Frames(1);
  EXPECT_EQ(own->sortingOrder, 33);
  EXPECT_EQ(child->sortingLayerName, "Card");
  // A second change shows that the copy is repeated as frames run, not made once at the start.
  leader->sortingOrder = 34;
  Frames(1);
  EXPECT_EQ(child->sortingOrder, 34);
}

TEST_F(EffectsTest, PressingAnAvatarAndReleasingOutsideReportsAnExit) {
  engine::Screen::SetSize(800, 600);
  Make("EventSystem")->AddComponent<engine::EventSystem>();
  auto* cam_go = Make("Main Camera");
  cam_go->transform()->set_position({0, 0, -10});
  cam_go->AddComponent<engine::Camera>();
  auto* avatar = Make("avatar");
  // The collider goes on before Interaction, whose width is already expected to be the collider's
  // 2 right after it is added.
  avatar->AddComponent<engine::BoxCollider2D>()->size = {2, 2};
  auto* inter = avatar->AddComponent<Interaction>();
  EXPECT_EQ(inter->Entity.get(), avatar);
  EXPECT_FLOAT_EQ(inter->width, 2);
  // The middle of the 800 x 600 screen looks at the origin, where the avatar stands; (790, 590)
  // below is far off its 2 x 2 collider.
  engine::Input::FeedMouseButton(0, true, {400, 300});
  Frames(1);
  ASSERT_EQ(Events("TOUCHEVENT_DOWN").size(), 1u);
  EXPECT_EQ(Events("TOUCHEVENT_DOWN")[0][3].AsObject(), avatar);
  EXPECT_TRUE(log->Contains("==== OnMouseDown ===="));
  // The pointer moves with the button still held, and takes a frame of its own so the exit is
  // noticed before the release.
  engine::Input::FeedMouseMove({790, 590});
  Frames(1);
  EXPECT_TRUE(inter->IsExit);
  engine::Input::FeedMouseButton(0, false, {790, 590});
  Frames(1);
  auto ups = Events("BATTLE_AVATAR_MOUSEUP");
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_TRUE(ups[0][2].is_nil());
  EXPECT_EQ(ups[0][3].AsObject(), avatar);
  EXPECT_TRUE(ups[0][4].AsBool());
  // A click without leaving reports false.
  engine::Input::FeedMouseButton(0, true, {400, 300});
  Frames(1);
  engine::Input::FeedMouseButton(0, false, {400, 300});
  Frames(1);
  ups = Events("BATTLE_AVATAR_MOUSEUP");
  ASSERT_EQ(ups.size(), 2u);
  // The first round left IsExit true, so a flag carried over into the second press would fail
  // here.
  EXPECT_FALSE(ups[1][4].AsBool());
}

}  // namespace
