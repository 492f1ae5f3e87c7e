#include "host/timer.h"

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "support/recorder.h"

namespace Kelmora {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() : world(clock) {}
  ~TimerTest() override { Timer::CancelAllRegisteredTimers(); }
  // Frames of `dt` (at most a third of a second: the engine clamps longer frames); the first
  // frame of a world has no elapsed time.
  void Run(int frames, double dt) {
    for (int i = 0; i < frames; ++i) world.Step(*clock, dt);
  }
  // A callback recording the game time of each call.
  std::shared_ptr<testsupport::Recorder> At(std::vector<double>* times) {
    return std::make_shared<testsupport::Recorder>([this, times] { times->push_back(world.time().time); });
  }

  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world;
};

TEST_F(TimerTest, ALoopedTimerRestartsFromTheFrameItFired) {
  std::vector<double> fired;
  Timer::Register(1.0, At(&fired), nullptr, true);
  Run(11, 0.3);  // game time 0, 0.3, ... 3.0
  // 1.2 is the first frame past 1 s; the next period counts from 1.2, not from 1.0.
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_NEAR(fired[0], 1.2, 1e-9);
  EXPECT_NEAR(fired[1], 2.4, 1e-9);
}

TEST_F(TimerTest, PausingDelaysCompletionByThePause) {
  std::vector<double> done;
  auto timer = Timer::Register(2.0, At(&done));
  Run(3, 0.25);  // t = 0.5
  timer->Pause();
  Run(20, 0.25);  // paused for 5 s
  EXPECT_TRUE(timer->isPaused());
  EXPECT_DOUBLE_EQ(timer->GetTimeElapsed(), 0.5);
  timer->Resume();
  Run(8, 0.25);  // up to t = 7.5
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NEAR(done[0], 7.0, 1e-9);
  EXPECT_TRUE(timer->isCompleted());
  EXPECT_DOUBLE_EQ(timer->GetTimeElapsed(), 2.0);
}

TEST_F(TimerTest, ATimerWhoseOwnerWasDestroyedNeverCallsBack) {
  engine::GameObject* owner = world.CreateGameObject("Owner");
  auto* component = owner->AddComponent<engine::Component>();
  std::vector<double> updates, done;
  auto timer = TimerExtensions::AttachTimer(component, 1.0, At(&done), At(&updates));
  Run(2, 0.3);
  size_t seen = updates.size();
  EXPECT_GT(seen, 0u);
  world.Destroy(owner);
  Run(6, 0.3);
  EXPECT_EQ(updates.size(), seen);
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(timer->isDone());
}

TEST_F(TimerTest, TimersUpdateInRegistrationOrder) {
  std::vector<std::string> order;
  for (const char* name : {"a", "b", "c"})
    Timer::Register(0.5, std::make_shared<testsupport::Recorder>([&order, name] { order.push_back(name); }));
  Run(3, 0.5);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(TimerTest, CancellingAllAlsoDropsTimersOfTheSameFrame) {
  std::vector<double> done;
  auto early = Timer::Register(0.5, At(&done));
  Run(1, 0.1);
  auto same_frame = Timer::Register(0.5, At(&done));
  Timer::CancelAllRegisteredTimers();
  Run(10, 0.1);
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(early->isCancelled());
  EXPECT_TRUE(same_frame->isCancelled());
}

// Callbacks change the list while the pass walks it: a timer registered from a callback starts
// with the next pass; a later timer cancelled by an earlier one never fires; cancelling all from
// a callback drops every timer, the running one included.
TEST_F(TimerTest, CallbacksMayRegisterAndCancelDuringThePass) {
  std::vector<std::string> order;
  std::shared_ptr<Timer> victim, added;
  auto log = [&order](const char* name) {
    return std::make_shared<testsupport::Recorder>([&order, name] { order.push_back(name); });
  };
  Timer::Register(0.5, std::make_shared<testsupport::Recorder>([&] {
                    order.push_back("first");
                    victim->Cancel();
                    added = Timer::Register(0, log("added"));
                  }));
  victim = Timer::Register(0.5, log("victim"));
  Run(3, 0.25);  // t = 0.5: the first fires; the added one fires a frame later
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
  Run(1, 0.25);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "added"}));
  EXPECT_TRUE(victim->isCancelled());
  EXPECT_TRUE(added->isCompleted());

  order.clear();
  auto looped = Timer::Register(0.25, std::make_shared<testsupport::Recorder>([&] {
                                  order.push_back("looped");
                                  Timer::CancelAllRegisteredTimers();
                                }),
                                nullptr, true);
  auto next = Timer::Register(0.25, log("next"));
  Run(4, 0.25);
  EXPECT_EQ(order, (std::vector<std::string>{"looped"}));
  EXPECT_TRUE(looped->isCancelled());
  EXPECT_TRUE(next->isCancelled());
}

// A timer that is not due is skipped by the pass; every change that moves its due time is seen.
TEST_F(TimerTest, PauseResumeAndCancelOfAWaitingTimerAreSeenByThePass) {
  std::vector<double> done;
  auto timer = Timer::Register(1.0, At(&done));
  Run(2, 0.25);  // t = 0.25
  timer->Pause();
  Run(8, 0.25);  // t = 2.25, paused: not due
  EXPECT_TRUE(done.empty());
  timer->Resume();  // 0.75 s left
  Run(3, 0.25);     // t = 3.0
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NEAR(done[0], 3.0, 1e-9);
  auto cancelled = Timer::Register(0.5, At(&done));
  Run(1, 0.25);
  cancelled->Cancel();
  Run(4, 0.25);
  EXPECT_EQ(done.size(), 1u);
}

TEST_F(TimerTest, ElapsedAndRatiosFollowTheState) {
  auto timer = Timer::Register(2.0, nullptr);
  Run(3, 0.25);  // t = 0.5
  EXPECT_DOUBLE_EQ(timer->GetTimeElapsed(), 0.5);
  EXPECT_DOUBLE_EQ(timer->GetTimeRemaining(), 1.5);
  EXPECT_DOUBLE_EQ(timer->GetRatioComplete(), 0.25);
  EXPECT_DOUBLE_EQ(timer->GetRatioRemaining(), 0.75);
  timer->Cancel();
  Run(4, 0.25);
  EXPECT_TRUE(timer->isDone());
  EXPECT_DOUBLE_EQ(timer->GetTimeElapsed(), 0.5);
  Timer::Pause(nullptr);  // absent timers are ignored
  Timer::Resume(nullptr);
  Timer::Cancel(nullptr);
}

TEST_F(TimerTest, RealTimeTimersIgnoreTheTimeScale) {
  std::vector<double> scaled, real;
  Timer::Register(1.0, At(&scaled));
  Timer::Register(1.0, At(&real), nullptr, false, true);
  world.time().timeScale = 0.5;
  Run(7, 0.25);  // 1.5 s of real time, 0.75 s of game time
  EXPECT_TRUE(scaled.empty());
  EXPECT_EQ(real.size(), 1u);
}

}  // namespace
}  // namespace Kelmora
