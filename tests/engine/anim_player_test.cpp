/*
 * Plays animations in a World on a ManualClock and checks the values that reach the components, so
 * each result follows from the times the test feeds in. Clips are parsed from JSON text. An
 * Animator runs them as named states, an Animation samples or plays them on its own object, and a
 * FrameAnimator swaps sprites on an Image or SpriteRenderer. Time moves either by calling Advance
 * on the animator or by stepping the world, whose first step passes no frame time. Tests that use
 * world steps therefore spend one step before they count time.
 */
#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/anim/frame_animator.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text.h"

namespace {

// Records the clip events it receives.
class EventSink : public engine::Component {
  ENGINE_OBJECT(EventSink, engine::Component)

 public:
  // Kept in order of arrival, so comparing the whole vector checks the order and the number of
  // events as well as their text.
  std::vector<std::string> got;
  void OnHit(const std::string& what) { got.push_back(what); }
  void Tick() { got.push_back("tick"); }
  // The strings registered here are the ones the clips give as "function". Renaming a method here
  // means changing the clip text in SetUp too.
  static void Reflect(engine::ClassBuilder<EventSink>& c) {
    c.Method("OnHit", &EventSink::OnHit);
    c.Method("Tick", &EventSink::Tick);
  }
};
ENGINE_DEFINE_TYPE(EventSink, "test.EventSink")

std::shared_ptr<engine::AnimationClip> Clip(const char* name, const std::string& text) {
  // Text that is not valid JSON makes json::parse throw, so a typo in a clip fails its test at
  // once.
  auto c = engine::AnimationClip::Parse(nlohmann::json::parse(text), name, nullptr);
  // The FrameAnimator test at the end puts its clip in a bare list and asks for it by name, so the
  // clip must carry that name itself.
  c->set_name(name);
  return c;
}

// A floating number: the object rises, its label fades, an event at half time.
class AnimatorTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the clock before the world that takes it,
  // and the world before the objects it creates.
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::GameObject* number = world.CreateGameObject("Number");
  engine::GameObject* label = world.CreateGameObject("Label");
  engine::Text* text = nullptr;
  EventSink* sink = nullptr;
  engine::Animator* animator = nullptr;

  void SetUp() override {
    // The fade curve addresses its target by the path "Label", looked up from the animator's
    // object, so the label has to be a child of the number.
    label->transform()->SetParent(number->transform(), false);
    text = label->AddComponent<engine::Text>();
    sink = number->AddComponent<EventSink>();
    auto controller = std::make_shared<engine::AnimatorController>();
    // Over one second y goes from 0 to 100 and the label's alpha from 1 to 0. A quarter of the way
    // through, that gives y 25 and alpha 0.75.
    engine::AnimatorStateDef fly{"Fly_Crit", Clip("Fly_Crit", R"({"curves": [
          {"field": "position.y", "keys": [[0, 0], [1, 100]]},
          {"path": "Label", "field": "color.a", "keys": [[0, 1], [1, 0]]}],
        "events": [{"t": 0.5, "function": "OnHit", "args": ["crit"]}]})")};
    // The clip text states no length. The value read here is 1, the time of the last key, which
    // the first test checks through the state info.
    fly.length = fly.clip->length;
    // This clip does state its length, and its event passes no arguments, so it can call Tick,
    // which takes none.
    engine::AnimatorStateDef spin{"Spin", Clip("Spin", R"({"wrap": "loop", "length": 1, "curves": [
          {"field": "scale.x", "keys": [[0, 1], [1, 3]]}], "events": [{"t": 0.5, "function": "Tick"}]})")};
    spin.length = 1;
    spin.loop = true;
    // At speed 2 one second of Advance covers two passes of the one-second state.
    spin.speed = 2;
    controller->states = {fly, spin};
    controller->defaultState = "Fly_Crit";
    // Switched off while the animator is added, so that it cannot wake before it has a controller
    // to read its default state from.
    number->SetActive(false);
    animator = number->AddComponent<engine::Animator>();
    animator->controller = controller;
    number->SetActive(true);  // wakes with the controller set, as template data does
  }
};

TEST_F(AnimatorTest, PlaysTheDefaultStateAndHoldsItsLastFrame) {
  // No Play call has been made: the default state is entered on waking.
  EXPECT_EQ(animator->GetCurrentStateName(0), "Fly_Crit");
  animator->Advance(0.25f);
  EXPECT_FLOAT_EQ(animator->GetCurrentNormalizedTime(0), 0.25f);
  EXPECT_FLOAT_EQ(number->transform()->localPosition().y, 25);
  EXPECT_FLOAT_EQ(text->color.a, 0.75f);
  auto info = animator->GetCurrentAnimatorStateInfo(0);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->IsName("Fly_Crit"));
  EXPECT_FALSE(info->IsName("Spin"));
  // The info identifies its state by hash, and the hash has to match what StringToHash gives for
  // the same name, since callers compare the two.
  EXPECT_EQ(info->shortNameHash, engine::Animator::StringToHash("Fly_Crit"));
  EXPECT_NE(info->shortNameHash, engine::Animator::StringToHash("Spin"));
  EXPECT_FLOAT_EQ(info->length, 1);
  // This brings the total to 2.25 s, far past the end of a state that does not loop. The time
  // stops at 1, the last keys stay applied, and the event at 0.5, passed within this one call,
  // fires once.
  animator->Advance(2);
  EXPECT_FLOAT_EQ(animator->GetCurrentNormalizedTime(0), 1) << "an ended state holds at 1";
  EXPECT_FLOAT_EQ(number->transform()->localPosition().y, 100);
  EXPECT_FLOAT_EQ(text->color.a, 0);
  EXPECT_EQ(sink->got, std::vector<std::string>{"crit"});
  // Nothing was played on layer 1. The info returned for it is still an object, with an empty name
  // and time 0.
  auto none = animator->GetCurrentAnimatorStateInfo(1);
  ASSERT_NE(none, nullptr) << "scripts read fields of it without a check";
  EXPECT_TRUE(none->IsName(""));
  EXPECT_EQ(none->normalizedTime, 0);
}

TEST_F(AnimatorTest, LoopingStatesGrowPastOneAndFireOncePerPass) {
  animator->Play("Spin");
  animator->Advance(0.1f);  // state speed 2: 0.2 of a pass
  EXPECT_NEAR(animator->GetCurrentNormalizedTime(0), 0.2, 1e-5);
  // The scale runs from 1 to 3, so 0.2 of a pass gives 1 + 2 * 0.2 = 1.4.
  EXPECT_NEAR(number->transform()->localScale().x, 1.4, 1e-4);
  // Frames that skip past the event, three passes in one of them.
  animator->Advance(0.2f);
  // The 0.2 s before this adds 0.4 and reaches 0.6, passing the event at 0.5 once. These 1.5 s add
  // 3 and reach 3.6, passing it at 1.5, 2.5 and 3.5. That makes four ticks in all.
  animator->Advance(1.5f);
  EXPECT_NEAR(animator->GetCurrentNormalizedTime(0), 3.6, 1e-4);
  EXPECT_EQ(sink->got, (std::vector<std::string>{"tick", "tick", "tick", "tick"}));
  // The time keeps its whole passes, but curves use only the fraction: 0.6 of a pass gives 1 + 2 *
  // 0.6 = 2.2.
  EXPECT_NEAR(number->transform()->localScale().x, 2.2, 1e-3);
}

TEST_F(AnimatorTest, SpeedZeroFreezesAndPlayStartsAtAGivenTime) {
  animator->Play("Fly_Crit", 0, 0.5f);
  // Speed is set after Play, so the state has been entered at its half but no time can pass.
  // Advance still applies the pose there, which puts y at 50.
  animator->speed = 0;
  animator->Advance(1);
  EXPECT_FLOAT_EQ(animator->GetCurrentNormalizedTime(0), 0.5f);
  EXPECT_FLOAT_EQ(number->transform()->localPosition().y, 50);
  EXPECT_EQ(sink->got, std::vector<std::string>{"crit"}) << "an event at the start time fires once";
  // Time has not moved off the event, so a second call at the same point must not fire it again.
  animator->Advance(1);
  EXPECT_EQ(sink->got.size(), 1u);
  animator->speed = 1;
  // Playback resumes from where it was frozen: 0.5 + 0.25 = 0.75.
  animator->Advance(0.25f);
  EXPECT_FLOAT_EQ(animator->GetCurrentNormalizedTime(0), 0.75f);
}

TEST_F(AnimatorTest, StateChangesRestartTimeAndUnknownStatesAreRefused) {
  // The capture has to exist before the calls whose warnings are looked up in it.
  engine::ScopedLogCapture log;
  animator->Advance(0.4f);
  animator->Play("Spin");
  // The 0.4 s spent in Fly_Crit is not carried over, and the reset shows at once, before any
  // Advance.
  EXPECT_EQ(animator->GetCurrentNormalizedTime(0), 0);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0)->loop);
  // The controller has no such state. Play leaves the current state running and only logs a
  // warning.
  animator->Play("Fly_Normal");
  EXPECT_EQ(animator->GetCurrentStateName(0), "Spin");
  EXPECT_TRUE(log->Contains("state 'Fly_Normal' could not be found", engine::LogLevel::Warning));
  // Through the player loop: Update advances by frame time (the first frame has none).
  world.Step(*clock, 0);
  // A quarter of a second at state speed 2 is half a pass. The step of 0 before it uses up the
  // frame that has no time.
  world.Step(*clock, 0.25);
  EXPECT_NEAR(animator->GetCurrentNormalizedTime(0), 0.5, 1e-5);
}

TEST_F(AnimatorTest, MissingTargetsAreSkippedWithAWarning) {
  engine::ScopedLogCapture log;
  auto controller = std::make_shared<engine::AnimatorController>();
  // Two of the three curves cannot be bound: one names a child that does not exist, the other
  // needs a CanvasGroup the object lacks. The third is good and must still run, so one bad curve
  // does not stop its clip.
  controller->states = {
      {"Bad", Clip("Bad", R"({"curves": [{"path": "Nope", "field": "position.x", "keys": [[0, 0], [1, 1]]},
      {"field": "alpha", "keys": [[0, 0]]}, {"field": "position.x", "keys": [[0, 0], [1, 5]]}]})"),
       1, false, 1, 0}};
  // The controller is replaced on an animator that is already awake. The Play that follows finds
  // its state in the new one.
  animator->controller = controller;
  animator->Play("Bad");
  animator->Advance(0.5f);
  // Halfway between the keys 0 and 5.
  EXPECT_FLOAT_EQ(number->transform()->localPosition().x, 2.5f);
  EXPECT_TRUE(log->Contains("'Nope' has no such child", engine::LogLevel::Warning));
  EXPECT_TRUE(log->Contains("has no CanvasGroup", engine::LogLevel::Warning));
}

TEST(AnimatorLayers, EachLayerKeepsItsOwnStateAndTime) {
  // Without a controller: every layer keeps time for the template's states; layer 0 lives in the
  // animator itself, the others apart, and all advance together.
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  auto* a = world.CreateGameObject("A")->AddComponent<engine::Animator>();
  // Names and lengths pair up by index: idle lasts 1 s and run lasts 2 s.
  a->States = {"idle", "run"};
  a->StateLengths = {1.0f, 2.0f};
  EXPECT_EQ(a->GetCurrentStateName(0), "");
  // Layer -1 is used below as a layer of its own, beside 0 and 2, and does not stand for another
  // one.
  a->Play("run", 2);
  a->Play("idle", -1, 0.25f);
  EXPECT_EQ(a->GetCurrentStateName(0), "");  // other layers do not enter layer 0
  a->Play("idle");
  a->Advance(0.5f);
  // After 0.5 s, layer -1 has gone from 0.25 to 0.75 and layer 0 from 0 to 0.5, both in the
  // one-second idle. Layer 2 plays the two-second run and stands at 0.5 / 2 = 0.25. Layer 1 was
  // never played and reports an empty name and 0.
  struct Case {
    int layer;
    const char* state;
    float time;
  } cases[] = {{-1, "idle", 0.75f}, {0, "idle", 0.5f}, {1, "", 0}, {2, "run", 0.25f}};
  for (const auto& c : cases) {
    EXPECT_EQ(a->GetCurrentStateName(c.layer), c.state) << c.layer;
    EXPECT_FLOAT_EQ(a->GetCurrentNormalizedTime(c.layer), c.time) << c.layer;
  }
  // Changing layer 0 restarts only that layer. Layer 2 plays the same state and must keep its
  // 0.25.
  a->Play("run");
  EXPECT_EQ(a->GetCurrentStateName(0), "run");
  EXPECT_FLOAT_EQ(a->GetCurrentNormalizedTime(0), 0);
  EXPECT_EQ(a->GetCurrentStateName(2), "run");
  EXPECT_FLOAT_EQ(a->GetCurrentNormalizedTime(2), 0.25f);
}

TEST(Animation, MaterialCurvesChangeTheObjectsOwnCopy) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  auto shared = std::make_shared<engine::Material>();
  engine::GameObject* a = world.CreateGameObject("Aura");
  auto* renderer = a->AddComponent<engine::SpriteRenderer>();
  // Both objects start from one material: the renderer takes it through a setter, the image
  // through a plain field. A curve that wrote straight into it would change both objects at once.
  renderer->set_sharedMaterial(shared);
  engine::GameObject* b = world.CreateGameObject("Frame");
  auto* image = b->AddComponent<engine::Image>();
  image->material = shared;
  // A material curve names the property after "material.", and may add one colour channel. At half
  // time _Glow is 2 and the blue of _Tint is 0.25.
  auto clip = Clip("glow", R"({"curves": [{"field": "material._Glow", "keys": [[0, 0], [1, 4]]},
      {"field": "material._Tint.b", "keys": [[0, 0], [1, 0.5]]}]})");
  for (engine::GameObject* go : {a, b}) {
    auto* anim = go->AddComponent<engine::Animation>();
    anim->AddClip(clip, "glow");
    // Enabling a state and setting its time by hand is enough for Sample to apply it, with no Play
    // call and no clock.
    anim->GetState("glow")->enabled = true;
    anim->GetState("glow")->time = 0.5f;
    anim->Sample();
    anim->Sample();  // a second bind keeps the copy it made
  }
  EXPECT_FLOAT_EQ(renderer->material()->GetFloat("_Glow"), 2);
  EXPECT_FLOAT_EQ(renderer->material()->GetColor("_Tint").b, 0.25f);
  // The image's own pointer has moved to a copy, so code that kept the old pointer would not see
  // the animated values.
  ASSERT_NE(image->material, shared);
  EXPECT_FLOAT_EQ(image->material->GetFloat("_Glow"), 2);
  EXPECT_FLOAT_EQ(shared->GetFloat("_Glow"), 0) << "the shared material keeps its default";
}

TEST(Animation, SampleAppliesEnabledStatesAtTheirTimes) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::GameObject* go = world.CreateGameObject("Banner");
  auto* group = go->AddComponent<engine::CanvasGroup>();
  auto* image = go->AddComponent<engine::Image>();
  auto* anim = go->AddComponent<engine::Animation>();
  // Every curve spans 2 s, so at 1 s the expected values are the midpoints: x 5, alpha 0.5 and
  // fill 0.5. The fill curve also names the component that holds its field.
  anim->AddClip(Clip("slash", R"({"curves": [{"field": "position.x", "keys": [[0, 0], [2, 10]]},
      {"field": "alpha", "keys": [[0, 0], [2, 1]]},
      {"component": "engine.Image", "field": "fillAmount", "keys": [[0, 1], [2, 0]]}]})"),
                "slash");
  engine::AnimationState* s = anim->GetState("slash");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->length, 2);
  s->time = 1;
  anim->Sample();
  EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 0) << "a disabled state is not sampled";
  s->enabled = true;
  s->weight = 0;
  anim->Sample();
  EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 0) << "nor one of weight 0";
  s->weight = 1;
  anim->Sample();
  EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 5);
  EXPECT_FLOAT_EQ(group->alpha, 0.5f);
  EXPECT_FLOAT_EQ(image->fillAmount, 0.5f);
  EXPECT_FLOAT_EQ(s->normalizedTime(), 0.5f);
  // Normalised time is scaled by the length: 0.25 of 2 s is 0.5 s.
  s->set_normalizedTime(0.25f);
  EXPECT_FLOAT_EQ(s->time, 0.5f);

  // Played to its end it stops and holds the last frame.
  EXPECT_TRUE(anim->Play("slash"));
  // The first step passes no time and the other nine add 2.25 s, enough to run past the 2 s end.
  for (int i = 0; i < 10; ++i) world.Step(*clock, 0.25);
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 10);
  EXPECT_FLOAT_EQ(s->time, 2);
  // Reaching the end leaves the time at 2; it takes a Stop to rewind it to 0.
  anim->Stop();
  EXPECT_FLOAT_EQ(s->time, 0);
}

class FrameAnimatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::GameObject* go = world.CreateGameObject("Spark");
  engine::Image* image = go->AddComponent<engine::Image>();
  engine::FrameAnimator* frames = go->AddComponent<engine::FrameAnimator>();
  std::vector<std::shared_ptr<engine::Sprite>> sprites;
  void SetUp() override {
    // The sprites are empty. The tests compare pointers, so it is enough that they are different
    // objects.
    for (int i = 0; i < 3; ++i) sprites.push_back(std::make_shared<engine::Sprite>());
    // With these durations the frames cover 0 to 0.1, 0.1 to 0.3 and 0.3 to 0.6 s.
    ASSERT_TRUE(frames->AddClip("burst", sprites, {0.1f, 0.2f, 0.3f}));
    Step(0);  // the first frame has no frame time
  }
  void Step(double dt) { world.Step(*clock, dt); }
};

TEST_F(FrameAnimatorTest, PlaysOnceAndHoldsTheLastFrame) {
  EXPECT_FLOAT_EQ(frames->GetDuration("burst"), 0.6f);
  ASSERT_TRUE(frames->PlayOnce("burst"));
  // The first sprite is on the image as soon as PlayOnce returns, before any step.
  EXPECT_EQ(image->sprite, sprites[0]);
  EXPECT_FLOAT_EQ(frames->duration(), 0.6f);
  Step(0.15);
  EXPECT_EQ(frames->frame(), 1);
  EXPECT_EQ(image->sprite, sprites[1]);
  // The time reaches 0.45 and then 0.75, past the 0.6 s total, so playback ends and the third
  // sprite stays.
  Step(0.3);
  Step(0.3);
  EXPECT_FALSE(frames->isPlaying());
  EXPECT_EQ(frames->frame(), 2);
  EXPECT_EQ(image->sprite, sprites[2]);
}

TEST_F(FrameAnimatorTest, LoopsAndStopsOnTheFrameShown) {
  ASSERT_TRUE(frames->Play("burst"));
  Step(0.3);
  Step(0.3);
  Step(0.05);  // 0.65 s: the second pass's first frame
  EXPECT_TRUE(frames->isPlaying());
  EXPECT_EQ(frames->frame(), 0);
  EXPECT_EQ(image->sprite, sprites[0]);
  // 0.15 s into the second pass, which is inside the second frame.
  Step(0.1);
  EXPECT_EQ(image->sprite, sprites[1]);
  frames->Stop();
  // A step after Stop must not move the frame on or bring back the first sprite.
  Step(0.3);
  EXPECT_FALSE(frames->isPlaying());
  EXPECT_EQ(image->sprite, sprites[1]);
}

TEST_F(FrameAnimatorTest, DefaultClipAndBadClipsAreRefused) {
  engine::ScopedLogCapture log;
  EXPECT_FALSE(frames->Play("missing"));
  EXPECT_TRUE(log->Contains("no clip 'missing'", engine::LogLevel::Warning));
  // A clip needs one duration for each sprite, every duration above zero, and at least one frame.
  EXPECT_FALSE(frames->AddClip("uneven", sprites, {0.1f}));
  EXPECT_FALSE(frames->AddClip("zero", sprites, {0.1f, 0, 0.1f}));
  EXPECT_FALSE(frames->AddClip("empty", {}, {}));
  // A refused clip is not stored, so asking for its duration gives 0.
  EXPECT_EQ(frames->GetDuration("uneven"), 0);

  // A sprite renderer takes the frames when there is no image; the default clip loops on waking.
  engine::GameObject* world_sprite = world.CreateGameObject("WorldSpark");
  // Kept inactive until the clip list and the default name are set, because the default clip is
  // looked up on waking.
  world_sprite->SetActive(false);
  auto* renderer = world_sprite->AddComponent<engine::SpriteRenderer>();
  auto* fa = world_sprite->AddComponent<engine::FrameAnimator>();
  fa->clips = {Clip("pulse", R"({"frames": [{"sprite": {"asset": "a"}, "duration": 0.1},
      {"sprite": {"asset": "b"}, "duration": 0.1}]})")};
  fa->defaultClip = "pulse";
  world_sprite->SetActive(true);
  EXPECT_TRUE(fa->isPlaying());
  EXPECT_EQ(fa->currentClip(), "pulse");
  EXPECT_EQ(renderer->sprite, nullptr);  // references not loaded here: no sprite
}

}  // namespace
