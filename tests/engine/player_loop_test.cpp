/*
 * Pins down the order and timing of a world's frame: component callbacks, coroutine phases,
 * physics steps, destruction, activation and quitting. Recorder components append tagged callback
 * names to one shared log, which the tests compare with the expected sequence after stepping a
 * manual clock. Many tests run a step first so that components have started, then clear the log to
 * look at a single frame. Objects marked for destruction stay alive until the end of the next
 * step.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "recorder.h"

using engine::ManualClock;
using engine::World;
using testsupport::Recorder;

namespace {

struct LoopTest : ::testing::Test {
  // The log outlives the world: components still write to it while the world tears down.
  std::vector<std::string> log;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  World world{clock};

  // Builds an object whose Recorder already has its log and tag when Awake runs. Awakening is
  // deferred because AddComponent could otherwise call Awake before those two are set, and the
  // entry would be missing. For an inactive object, AwakePending() triggers nothing; Awake then
  // waits for the first activation.
  Recorder* Make(const std::string& name, engine::Transform* parent = nullptr, bool active = true) {
    auto* go = world.CreateGameObject(name, parent);
    if (!active) go->SetActive(false);
    go->set_defer_awake(true);
    auto* r = go->AddComponent<Recorder>();
    r->log = &log;
    r->tag = name + ".";
    go->AwakePending();
    return r;
  }
};

// Starting this coroutine logs nothing, since it runs straight to the first wait. From then on a
// frame adds one entry in the task phase and one at its end. The log must outlive the task, which
// keeps only a pointer to it.
engine::Task Phases(std::vector<std::string>* log) {
  while (true) {
    co_await engine::NextFrame();
    log->push_back("task");
    co_await engine::EndOfFrame();
    log->push_back("endOfFrame");
  }
}

}  // namespace

TEST_F(LoopTest, OneFrameRunsThePhasesInTheirDocumentedOrder) {
  Recorder* r = Make("a");
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  r->StartCoroutine(Phases(&log));
  world.Step(*clock, 0);  // the first frame starts components; no time has passed yet
  EXPECT_EQ(log[2], "a.Start");
  log.clear();
  world.Step(*clock, 0.025);  // exactly one physics step of 0.02 fits
  EXPECT_EQ(log, (std::vector<std::string>{"a.FixedUpdate", "a.Update", "task", "a.LateUpdate", "a.OnGUI",
                                           "endOfFrame"}));
  world.Destroy(r->gameObject());
  log.clear();
  // The last frame left 0.005 s over; with this 0.01 s that makes 0.015, short of a 0.02 step, so
  // no FixedUpdate is expected.
  world.Step(*clock, 0.01);
  // Destruction happens after the frame's last phase.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "task", "a.LateUpdate", "a.OnGUI", "endOfFrame",
                                           "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LoopTest, ComponentsUpdateInTheOrderTheyWereAdded) {
  Make("first");
  Make("second");
  Make("third");
  world.Step(*clock, 0);
  log.clear();
  world.Step(*clock, 0.001);
  std::vector<std::string> updates;
  // The dot in the suffix matters: "first.LateUpdate" and "first.FixedUpdate" end in "Update" too,
  // but not in ".Update".
  for (auto& l : log)
    if (l.ends_with(".Update")) updates.push_back(l);
  EXPECT_EQ(updates, (std::vector<std::string>{"first.Update", "second.Update", "third.Update"}));
}

TEST_F(LoopTest, DestroysAcrossFramesKeepTheRemainingUpdatesInOrder) {
  std::vector<Recorder*> r;
  for (const char* name : {"a", "b", "c", "d", "e"}) r.push_back(Make(name));
  // Runs one frame and returns the first letter of each component that updated, in order, which is
  // why the names here are single letters.
  auto updates = [&] {
    log.clear();
    world.Step(*clock, 0.001);
    std::vector<std::string> out;
    for (auto& l : log)
      if (l.ends_with(".Update")) out.push_back(l.substr(0, 1));
    return out;
  };
  updates();  // every component has started
  world.Destroy(r[1]->gameObject());
  // This destroys just the component, while the line before destroys a whole object; both must
  // drop out of the update order in the same way.
  world.Destroy(r[3]);
  EXPECT_EQ(updates(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));  // gone at the end of this frame
  world.Destroy(r[0]->gameObject());
  EXPECT_EQ(updates(), (std::vector<std::string>{"a", "c", "e"}));
  Make("f");
  world.Destroy(r[4]->gameObject());
  // The new f joins at the end and updates in its first frame, while e still gets its last update.
  // Only the following frame shows the order without e.
  EXPECT_EQ(updates(), (std::vector<std::string>{"c", "e", "f"}));
  EXPECT_EQ(updates(), (std::vector<std::string>{"c", "f"}));
}

TEST_F(LoopTest, PhysicsStepsFollowElapsedTimeAtAFixedLength) {
  Make("p");
  world.time().fixedDeltaTime = 0.02;
  // The first frame counts no time, so it is spent here to keep it from swallowing part of the 0.1
  // s below.
  world.Step(*clock, 0);
  log.clear();
  world.Step(*clock, 0.1);  // five steps
  EXPECT_EQ(std::count(log.begin(), log.end(), "p.FixedUpdate"), 5);
  log.clear();
  world.Step(*clock, 0.01);  // half a step carried over
  EXPECT_EQ(std::count(log.begin(), log.end(), "p.FixedUpdate"), 0);
  // The carried 0.01 s and this 0.01 s add up to one full step of 0.02. The log was not cleared in
  // between, but the earlier count was 0.
  world.Step(*clock, 0.01);
  EXPECT_EQ(std::count(log.begin(), log.end(), "p.FixedUpdate"), 1);
}

TEST_F(LoopTest, FrameTimeIsClampedAndScaled) {
  world.Step(*clock, 0);
  world.time().timeScale = 0.5;
  world.Step(*clock, 5.0);  // a long stall counts as the maximum frame time
  EXPECT_DOUBLE_EQ(world.time().unscaledDeltaTime, world.time().maximumDeltaTime);
  // The clamp comes before the scale: game time is half the maximum, not half of 5 s. The real
  // time since startup is not clamped, and the frame count includes the empty first frame.
  EXPECT_DOUBLE_EQ(world.time().deltaTime, world.time().maximumDeltaTime * 0.5);
  EXPECT_DOUBLE_EQ(world.time().realtimeSinceStartup, 5.0);
  EXPECT_EQ(world.time().frameCount, 2);
}

TEST_F(LoopTest, HandlesReadNullOnlyAfterTheEndOfTheFrame) {
  Recorder* r = Make("gone");
  engine::Handle<engine::GameObject> go(r->gameObject());
  // The component's handle must turn null as well, although only its object is destroyed.
  engine::Handle<Recorder> comp(r);
  world.Destroy(go.get());
  EXPECT_TRUE(go);  // still there for the rest of the frame
  world.Step(*clock, 0.01);
  EXPECT_FALSE(go);
  EXPECT_FALSE(comp);
  EXPECT_EQ(world.Find("gone"), nullptr);
}

// Objects made after others were destroyed take their places: each is counted once, the old
// handles stay null and the new objects live until they are destroyed themselves.
TEST_F(LoopTest, ObjectsMadeAfterDestroysAreKeptAndCounted) {
  std::vector<engine::Handle<engine::GameObject>> first;
  for (int i = 0; i < 4; ++i) first.emplace_back(world.CreateGameObject("first"));
  world.Destroy(first[1].get());
  world.Destroy(first[2].get());
  world.Step(*clock, 0.01);
  EXPECT_EQ(world.object_count(), 2u);
  std::vector<engine::Handle<engine::GameObject>> second;
  for (int i = 0; i < 3; ++i) second.emplace_back(world.CreateGameObject("second" + std::to_string(i)));
  // Two survivors and three new objects make 5. Handles to the destroyed ones must stay null even
  // if a new object now uses their place.
  EXPECT_EQ(world.object_count(), 5u);
  EXPECT_FALSE(first[1]);
  EXPECT_FALSE(first[2]);
  world.Destroy(first[0].get());
  world.Step(*clock, 0.01);
  // Left are first[3] and the three new objects.
  EXPECT_EQ(world.object_count(), 4u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(second[static_cast<size_t>(i)]);
    EXPECT_EQ(world.Find("second" + std::to_string(i)), second[static_cast<size_t>(i)].get());
  }
  EXPECT_TRUE(first[3]);
}

TEST_F(LoopTest, DestroyingAParentTakesItsChildren) {
  Recorder* parent = Make("parent");
  Recorder* child = Make("child", parent->transform());
  engine::Handle<Recorder> c(child);
  // Only the parent is destroyed by name; the child must get its OnDestroy and leave the count in
  // the same frame.
  world.Destroy(parent->gameObject());
  world.Step(*clock, 0.01);
  EXPECT_FALSE(c);
  EXPECT_NE(std::find(log.begin(), log.end(), "child.OnDestroy"), log.end());
  EXPECT_EQ(world.object_count(), 0u);
}

TEST_F(LoopTest, InactiveObjectsWakeWhenFirstActivated) {
  Recorder* r = Make("sleeper", nullptr, false);
  EXPECT_TRUE(log.empty());
  world.Step(*clock, 0.01);
  EXPECT_TRUE(log.empty());
  r->gameObject()->SetActive(true);
  // Awake and OnEnable run inside SetActive(), while Start waits for the next frame.
  EXPECT_EQ(log, (std::vector<std::string>{"sleeper.Awake", "sleeper.OnEnable"}));
  world.Step(*clock, 0.01);
  EXPECT_EQ(log[2], "sleeper.Start");
}

TEST_F(LoopTest, ActiveInHierarchyFollowsTheParent) {
  Recorder* parent = Make("parent");
  Recorder* child = Make("child", parent->transform());
  parent->gameObject()->SetActive(false);
  // The child's own flag is untouched by its parent; only the combined state changes, and that is
  // what disables its components.
  EXPECT_TRUE(child->gameObject()->activeSelf());
  EXPECT_FALSE(child->gameObject()->activeInHierarchy());
  EXPECT_FALSE(child->isActiveAndEnabled());
  EXPECT_NE(std::find(log.begin(), log.end(), "child.OnDisable"), log.end());
  parent->gameObject()->SetActive(true);
  EXPECT_TRUE(child->isActiveAndEnabled());
}

TEST_F(LoopTest, QuitNoticesReachEveryActiveComponentOnce) {
  Make("a");
  Make("b");
  world.Step(*clock, 0.01);
  log.clear();
  world.Quit();
  // The second call must add nothing, or the log would hold four entries.
  world.Quit();
  EXPECT_EQ(log, (std::vector<std::string>{"a.Quit", "b.Quit"}));
}
