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
