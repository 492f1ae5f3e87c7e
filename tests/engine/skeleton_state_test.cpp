// The animation state: mixing between animations, queues, time scales and notifications.
#include <gtest/gtest.h>

#include "engine/skeleton/animation_state.h"
#include "skeleton_fixture.h"

namespace skeleton_test {
namespace {

using engine::skel::AnimationState;
using engine::skel::Skeleton;
using engine::skel::TrackEventType;

nlohmann::json TwoAnimations() {
  nlohmann::json j = {{"skeleton", {{"format", "4.1.0"}}},
                      {"bones", {{{"name", "root"}}}},
                      {"events", {{"hit", {{"int", 3}}}}}};
  // Two equal keys one second apart: the value never changes, yet the animation lasts 1 s. The
  // root's setup x is 0, so the bone's x equals the key's x.
  auto hold = [](float x) {
    return nlohmann::json{{{"time", 0}, {"x", x}, {"y", 0}}, {{"time", 1}, {"x", x}, {"y", 0}}};
  };
  j["animations"]["a"]["bones"]["root"] = {
      {"translate", hold(100)}, {"rotate", {{{"time", 0}, {"value", 40}}, {{"time", 1}, {"value", 40}}}}};
  j["animations"]["b"]["bones"]["root"]["translate"] = hold(200);
  j["animations"]["b"]["events"] = {{{"time", 0.5}, {"name", "hit"}}};
  return j;
}

// Writes each notice as its type and the name of the entry's animation, so a test can compare the
// exact sequence. The listener holds a pointer to this recorder, which must stay in place for as
// long as the state may send notices.
struct Recorder {
  std::vector<std::string> notes;
  void Attach(AnimationState& s) {
    s.listener = [this](const engine::skel::TrackNotice& n) {
      // Indexed by the value of n.type, so the order must match the declaration of TrackEventType.
      static const char* kNames[] = {"start", "interrupt", "end", "complete", "event"};
      notes.push_back(std::string(kNames[int(n.type)]) + " " + n.entry->animation->name);
    };
  }
};

TEST(SkeletonState, MixingCrossFadesSharedKeysAndFadesOutTheOthers) {
  auto data = Read(TwoAnimations());
  data->SetMix("a", "b", 0.4f);
  Skeleton sk(data);
  AnimationState state(data);
  Recorder rec;
  rec.Attach(state);
  state.SetAnimation(0, "a", true);
  state.Update(0.1f);
  state.Apply(sk);
  state.SetAnimation(0, "b", true);
  struct Case {
    float dt, x, rotation;
  } cases[] = {
      {0.1f, 125, 30},  // a quarter of the way: x mixes, a's rotation fades by the same share
      {0.1f, 150, 20},
      {0.1f, 175, 10},
      {0.15f, 200, 0},  // mixed in: a is gone
  };
  // After the first step b is 0.1 / 0.4 = 0.25 mixed in: x = 100 + 0.25 * 100 and rotation = 40 *
  // 0.75. The pose is not reset between steps, so Apply itself has to bring the rotation back to 0
  // once a is gone.
  for (const auto& c : cases) {
    state.Update(c.dt);
    state.Apply(sk);
    EXPECT_NEAR(sk.bones()[0].x, c.x, 1e-3) << c.x;
    EXPECT_NEAR(sk.bones()[0].rotation, c.rotation, 1e-3) << c.x;
  }
  EXPECT_EQ(rec.notes, (std::vector<std::string>{"start a", "interrupt a", "start b", "end a"}));
  EXPECT_EQ(state.GetCurrent(0)->mixingFrom, nullptr);
}

TEST(SkeletonState, EventsAndCompletionsFireOncePerLoopAlsoWhenAFrameSkipsThem) {
  auto data = Read(TwoAnimations());
  Skeleton sk(data);
  AnimationState state(data);
  Recorder rec;
  rec.Attach(state);
  state.SetAnimation(0, "b", true);
  EXPECT_EQ(rec.notes, std::vector<std::string>{"start b"});
  struct Case {
    float dt;
    std::vector<std::string> notes;
  } cases[] = {
      {0.6f, {"event b"}},
      {0.6f, {"complete b"}},                                      // 1.2: past the loop
      {0.4f, {"event b"}},                                         // 1.6
      {2.0f, {"complete b", "event b", "complete b", "event b"}},  // 3.6: two loops at once
      {0, {}},
  };
  // The event sits at 0.5 of each one-second loop. The step from 1.6 to 3.6 crosses 2, 2.5, 3 and
  // 3.5, which gives the four notes in that order. A step of 0 crosses nothing, so it must not
  // repeat the last event.
  for (const auto& c : cases) {
    rec.notes.clear();
    state.Update(c.dt);
    state.Apply(sk);
    EXPECT_EQ(rec.notes, c.notes) << c.dt;
  }
}

TEST(SkeletonState, TimeScalesPauseAndQueuedEntriesFollow) {
  auto data = Read(TwoAnimations());
  Skeleton sk(data);
  AnimationState state(data);
  Recorder rec;
  rec.Attach(state);
  auto a = state.SetAnimation(0, "a", false);
  state.AddAnimation(0, "b", true, 0);  // after a's one second
  a->timeScale = 0;                     // paused
  // The start of b is counted on a's own time, so pausing a holds the queue too, even over 5 s.
  state.Update(5);
  state.Apply(sk);
  EXPECT_FLOAT_EQ(a->trackTime, 0);
  a->timeScale = 1;
  state.timeScale = 2;  // over every track
  state.Update(0.25f);
  EXPECT_FLOAT_EQ(a->trackTime, 0.5f);
  state.Update(0.3f);  // a reaches 1.1: b starts 0.1 in
  state.Apply(sk);
  ASSERT_EQ(state.GetCurrent(0)->animation->name, "b");
  EXPECT_NEAR(state.GetCurrent(0)->trackTime, 0.1f, 1e-5);
  EXPECT_NEAR(sk.bones()[0].x, 200, 1e-4);
  // Without a mix the old entry ends before the new one starts.
  EXPECT_EQ(rec.notes, (std::vector<std::string>{"start a", "interrupt a", "end a", "start b"}));
  // An unknown name returns null and leaves b on the track.
  EXPECT_EQ(state.SetAnimation(0, "missing", true), nullptr);
  EXPECT_EQ(state.GetCurrent(0)->animation->name, "b");
}

}  // namespace
}  // namespace skeleton_test

namespace skeleton_test {
namespace {

TEST(SkeletonState, EntriesQueuedAfterAQueuedOneStayQueuedAndMixChainsStayShort) {
  auto data = Read(TwoAnimations());
  Skeleton sk(data);
  AnimationState state(data);
  Recorder rec;
  rec.Attach(state);
  state.SetAnimation(0, "a", false);
  state.AddAnimation(0, "b", false, 0.5f);
  state.AddAnimation(0, "a", true, 0.5f);
  state.Update(0.6f);  // b starts; the second a waits behind it
  ASSERT_EQ(state.GetCurrent(0)->animation->name, "b");
  ASSERT_NE(state.GetCurrent(0)->next, nullptr);
  // b was 0.1 in and reaches 0.6, past the delay of 0.5 on the entry behind it, so the second a
  // takes over.
  state.Update(0.5f);
  EXPECT_EQ(state.GetCurrent(0)->animation->name, "a");
  EXPECT_EQ(std::count(rec.notes.begin(), rec.notes.end(), "end a"), 1);
  EXPECT_EQ(std::count(rec.notes.begin(), rec.notes.end(), "end b"), 1);

  // Set every frame while paused: the mixing-out chain is cut, not grown.
  data->defaultMix = 1;
  // The names alternate, so each call starts another 1 s mix, and Update(0) lets none of them
  // finish. Uncut, the chain would be about 50 links long.
  for (int i = 0; i < 50; ++i) {
    state.SetAnimation(0, i % 2 ? "a" : "b", true);
    state.Update(0);
    state.Apply(sk);
  }
  int depth = 0;
  for (auto e = state.GetCurrent(0); e->mixingFrom; e = e->mixingFrom) ++depth;
  EXPECT_LE(depth, 9);
}

}  // namespace
}  // namespace skeleton_test
