/*
 * Steps a game world by hand and checks that Lua tasks and the per-frame beats run at the right
 * moments. Each test gets its own clock, world and Lua state, with a driver component joining the
 * last two. Scripts record what happened in a Lua table, and the test reads that table back as one
 * joined string, so both content and order are checked.
 */
#include <gtest/gtest.h>

#include "bind/loop_driver.h"
#include "bind/lua_test_util.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

using testsupport::RunLua;

class FrameTest : public ::testing::Test {
 protected:
  FrameTest() : world(clock) {
    owner = world.CreateGameObject("Host");
    driver = owner->AddComponent<bind::LoopDriver>();
    state.SetTaskOwner(driver);
  }
  void Step(double dt) { world.Step(*clock, dt); }
  // Members initialise in declaration order, so the clock must stay above the world built from it.
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world;
  std::unique_ptr<bind::LuaState> owned_state = testsupport::NewState();
  // Binds to the state above, so it has to be declared after it.
  bind::LuaState& state = *owned_state;
  engine::GameObject* owner;
  bind::LoopDriver* driver;
};

// Each entry reads label@frame. The 0.25 second wait has seen 0, 0.1, 0.2 and 0.3 seconds by
// frames 1 to 4, hence seconds@4. The stopped task must leave no entry.
TEST_F(FrameTest, TasksWaitAsToldAcrossFrames) {
  RunLua(state, R"(
    log = {}
    local function mark(what) log[#log + 1] = what .. '@' .. Engine.Time.frameCount end
    Engine.Task.Start(function() Engine.Task.WaitSeconds(0.25) mark('seconds') end)
    Engine.Task.Start(function() Engine.Task.NextFrame() mark('next') end)
    Engine.Task.Start(function() Engine.Task.WaitFrames(3) mark('frames') end)
    Engine.Task.Start(function() Engine.Task.NextFixedStep() mark('fixed') end)
    Engine.Task.Start(function() Engine.Task.EndOfFrame() mark('end') end)
    done = false
    Engine.Task.Start(function() Engine.Task.WaitFor(function() return done end) mark('for') end)
    local stopped = Engine.Task.Start(function() Engine.Task.NextFrame() mark('never') end)
    Engine.Task.Stop(stopped)
  )");
  Step(0.1);  // frame 1: the first frame has no elapsed time, so no physics step
  Step(0.1);  // frame 2
  // Set between frames 2 and 3, so the WaitFor condition is first found true in frame 3.
  RunLua(state, "done = true");
  Step(0.1);  // frame 3
  Step(0.1);  // frame 4
  EXPECT_EQ(RunLua(state, "return table.concat(log, ' ')"), "next@1 end@1 fixed@2 frames@3 for@3 seconds@4");
}

// The error is raised after a wait, so it surfaces while the world steps: it must reach the log
// with a traceback and not escape from Step.
TEST_F(FrameTest, TaskErrorsAreLoggedAndWaitsOutsideTasksRefused) {
  engine::ScopedLogCapture log;
  RunLua(state, "Engine.Task.Start(function() Engine.Task.NextFrame() error('task broke') end)");
  Step(0.1);
  Step(0.1);
  EXPECT_TRUE(log->Contains("task broke", engine::LogLevel::Error));
  EXPECT_TRUE(log->Contains("stack traceback", engine::LogLevel::Error));
  EXPECT_THROW(RunLua(state, "Engine.Task.WaitSeconds(1)"), bind::ScriptError);
}

TEST_F(FrameTest, DriverRaisesTheBeats) {
  state.Start();
  RunLua(state, R"(
    got = {}
    UpdateBeat:Add(function(dt, unscaled) got[#got + 1] = string.format('u%.2f/%.2f', dt, unscaled) end)
    LateUpdateBeat:Add(function() got[#got + 1] = 'late' end)
    local self = { name = 'f' }
    FixedUpdateBeat:Add(function(s, step) got[#got + 1] = s.name .. step end, self)
    UpdateBeat:Add(function() error('one listener fails') end)
  )");
  ASSERT_TRUE(driver->StartLoop(&state));
  // At half scale the 0.04 step gives listeners dt 0.02 and unscaled 0.04.
  world.time().timeScale = 0.5;
  engine::ScopedLogCapture log;
  Step(0.02);
  // Drops what the first frame recorded, so only the second is compared.
  RunLua(state, "got = {}");
  Step(0.04);  // half speed: one physics step of 0.02 fits
  EXPECT_EQ(RunLua(state, "return table.concat(got, ' ')"), "f0.02 u0.02/0.04 late");
  // The failing listener is logged under its beat's name, and the late beat above still ran.
  EXPECT_TRUE(log->Contains("UpdateBeat: ", engine::LogLevel::Error));
}

TEST_F(FrameTest, MissingBeatTableStopsTheDriver) {
  state.Start();
  RunLua(state, "LateUpdateBeat = nil");
  engine::ScopedLogCapture log;
  EXPECT_FALSE(driver->StartLoop(&state));
  EXPECT_FALSE(driver->running());
  EXPECT_TRUE(log->Contains("Lua table LateUpdateBeat not exists", engine::LogLevel::Error));
}

}  // namespace
