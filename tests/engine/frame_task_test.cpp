#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "recorder.h"

using engine::ManualClock;
using engine::World;

namespace {

struct TaskTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  World world{clock};
  engine::Component* owner = world.CreateGameObject("owner")->AddComponent<testsupport::Recorder>();
  void Frames(int n, double dt = 0.1) {
    for (int i = 0; i < n; ++i) world.Step(*clock, dt);
  }
};

engine::Task Count(int* counter) {
  while (true) {
    ++*counter;
    co_await engine::NextFrame();
  }
}

engine::Task Child(std::vector<std::string>* log) {
  log->push_back("child start");
  co_await engine::WaitFrames(2);
  log->push_back("child end");
}

engine::Task Parent(std::vector<std::string>* log) {
  log->push_back("parent start");
  co_await Child(log);
  log->push_back("parent resumed");
}

engine::Task AfterSeconds(double s, bool real, bool* done) {
  if (real)
    co_await engine::WaitRealSeconds(s);
  else
    co_await engine::WaitSeconds(s);
  *done = true;
}

engine::Task Throws() {
  co_await engine::NextFrame();
  throw std::runtime_error("boom");
}

}  // namespace

TEST_F(TaskTest, StartRunsAtOnceThenOncePerFrame) {
  int n = 0;
  owner->StartCoroutine(Count(&n));
  EXPECT_EQ(n, 1);
  Frames(3);
  EXPECT_EQ(n, 4);
}

TEST_F(TaskTest, TasksEndWithTheirComponent) {
  int n = 0;
  owner->StartCoroutine(Count(&n));
  world.Destroy(owner);
  Frames(1);  // the destroy is requested: the task does not run again
  Frames(3);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(world.tasks().Count(), 0u);
}

TEST_F(TaskTest, TasksStopWhenTheirObjectGoesInactive) {
  int n = 0;
  owner->StartCoroutine(Count(&n));
  owner->gameObject()->SetActive(false);
  Frames(2);
  EXPECT_EQ(n, 1);
  engine::ScopedLogCapture capture;
  EXPECT_EQ(owner->StartCoroutine(Count(&n)), 0u);  // an inactive object runs no tasks
  EXPECT_TRUE(capture->Contains("inactive", engine::LogLevel::Error));
}

TEST_F(TaskTest, AwaitingATaskRunsItToItsEnd) {
  std::vector<std::string> log;
  owner->StartCoroutine(Parent(&log));
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
  Frames(1);
  EXPECT_EQ(log.size(), 2u);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start", "child end", "parent resumed"}));
  EXPECT_EQ(world.tasks().Count(), 0u);
}

TEST_F(TaskTest, ScaledAndRealSecondsDiffer) {
  bool scaled = false, real = false;
  world.time().timeScale = 0.5;
  owner->StartCoroutine(AfterSeconds(1.0, false, &scaled));
  owner->StartCoroutine(AfterSeconds(1.0, true, &real));
  Frames(8, 0.125);  // 1 s of real time; the first frame counts no game time, so under 0.5 s scaled
  EXPECT_TRUE(real);
  EXPECT_FALSE(scaled);
  Frames(9, 0.125);
  EXPECT_TRUE(scaled);
}

TEST_F(TaskTest, PredicateIsPolledOncePerFrame) {
  int polls = 0;
  bool flag = false, done = false;
  auto task = [](int* p, bool* f, bool* d) -> engine::Task {
    co_await engine::WaitUntil([p, f] {
      ++*p;
      return *f;
    });
    *d = true;
  };
  owner->StartCoroutine(task(&polls, &flag, &done));
  Frames(3);
  EXPECT_EQ(polls, 3);
  flag = true;
  Frames(1);
  EXPECT_TRUE(done);
}

TEST_F(TaskTest, AFailingTaskIsLoggedAndTheFrameGoesOn) {
  engine::ScopedLogCapture capture;
  owner->StartCoroutine(Throws());
  Frames(2);
  EXPECT_TRUE(capture->Contains("boom", engine::LogLevel::Error));
  EXPECT_EQ(world.tasks().Count(), 0u);
}

TEST_F(TaskTest, StoppingATaskFromInsideAnotherIsSafe) {
  int n = 0;
  engine::TaskId victim = owner->StartCoroutine(Count(&n));
  auto killer = [](engine::Component* c, engine::TaskId id) -> engine::Task {
    co_await engine::NextFrame();
    c->StopCoroutine(id);
  };
  owner->StartCoroutine(killer(owner, victim));
  Frames(3);
  EXPECT_LE(n, 2);
  EXPECT_FALSE(world.tasks().IsRunning(victim));
}

// Many owners with two tasks each; each way of stopping ends exactly its own tasks, frees what
// their coroutines hold at once when outside a frame, and leaves every other task running.
TEST_F(TaskTest, StoppingSomeTasksLeavesTheOthersRunning) {
  auto holder = [](int* counter, std::shared_ptr<int> token) -> engine::Task {
    while (true) {
      ++*counter;
      co_await engine::NextFrame();
    }
  };
  constexpr int kOwners = 12;
  std::vector<engine::Component*> owners;
  std::vector<int> counts(kOwners * 2, 0);
  std::vector<engine::TaskId> ids;
  auto token = std::make_shared<int>(0);
  for (int i = 0; i < kOwners; ++i) {
    owners.push_back(world.CreateGameObject("o")->AddComponent<testsupport::Recorder>());
    for (int k = 0; k < 2; ++k)
      ids.push_back(owners.back()->StartCoroutine(holder(&counts[ids.size()], token)));
  }
  ASSERT_EQ(token.use_count(), 1 + kOwners * 2);
  owners[3]->StopAllCoroutines();
  EXPECT_EQ(token.use_count(), 1 + kOwners * 2 - 2);  // freed at once, not at the next frame
  world.tasks().Stop(ids[10]);
  world.Destroy(owners[7]);
  for (size_t o : {0, 8, 9, 10, 11}) owners[o]->StopAllCoroutines();
  Frames(3);
  std::vector<bool> stopped(counts.size(), false);
  for (int o : {0, 3, 7, 8, 9, 10, 11})
    stopped[static_cast<size_t>(o * 2)] = stopped[static_cast<size_t>(o * 2 + 1)] = true;
  stopped[10] = true;
  int running = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(world.tasks().IsRunning(ids[i]), !stopped[i]);
    EXPECT_EQ(counts[i], stopped[i] ? 1 : 4);
    running += stopped[i] ? 0 : 1;
  }
  EXPECT_EQ(world.tasks().Count(), static_cast<size_t>(running));
  EXPECT_EQ(token.use_count(), 1 + running);
  owners.erase(owners.begin() + 7);  // destroyed
  for (engine::Component* o : owners) o->StopAllCoroutines();
  EXPECT_EQ(world.tasks().Count(), 0u);
  EXPECT_EQ(token.use_count(), 1);
}

TEST_F(TaskTest, FixedStepAndEndOfFrameWaitsSurviveOtherTasksStopping) {
  // Those two phases walk the tasks only while some task waits for them: stopping tasks that
  // wait there must not keep the others from being resumed.
  struct Counts {
    int fixed = 0, end = 0;
  } counts[3];
  auto phases = [](Counts* c) -> engine::Task {
    while (true) {
      co_await engine::NextFixedStep();
      ++c->fixed;
      co_await engine::EndOfFrame();
      ++c->end;
    }
  };
  Frames(1);  // the first frame has no time, so no fixed step
  engine::TaskId ids[3];
  for (int i = 0; i < 3; ++i) ids[i] = owner->StartCoroutine(phases(&counts[i]));
  Frames(1);
  world.tasks().Stop(ids[0]);  // waiting for a fixed step
  auto stopper = [](World* w, engine::TaskId id) -> engine::Task {
    co_await engine::NextFrame();
    w->tasks().Stop(id);  // in the frame phase: it waits for the end of the frame
  };
  owner->StartCoroutine(stopper(&world, ids[1]));
  Frames(3);
  struct Expected {
    int fixed, end;
  } expected[] = {{1, 1}, {2, 1}, {4, 4}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(counts[i].fixed, expected[i].fixed) << i;
    EXPECT_EQ(counts[i].end, expected[i].end) << i;
  }
}
