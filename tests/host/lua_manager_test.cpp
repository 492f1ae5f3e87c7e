/*
 * Takes a LuaManager through its life with real Lua scripts: search path, start, frames, events,
 * errors, closing and quitting. The fixture writes the scripts into a temporary development
 * folder; they count and record in Lua globals, which the tests read back through Results.
 * GameStart.lua does not load the dispatcher, so a test that wants events runs Dispatcher.lua
 * itself after InitStart. Platform and script folder are process-wide settings, which the
 * destructor puts back.
 */
#include "host/lua_manager.h"

#include <gtest/gtest.h>

#include "bind/loop_driver.h"
#include "bind/state.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/event_manager.h"
#include "host/start_options.h"
#include "support/temp_dir.h"

namespace Kelmora {
namespace {

// GameStart.lua of the fixtures: counts its entry points, records every event it is sent.
constexpr const char* kGameStart = R"lua(
started, updates, beats, events = 0, 0, 0, {}
function GameStart()
  started = started + 1
  UpdateBeat:Add(function() beats = beats + 1 end)
end
function Update()
  updates = updates + 1
  if failing then error('update failed') end
end
function Counts() return started, updates, beats end
function Events() return table.concat(events, ' ') end
)lua";

// Stores each event as one comma-joined string, so an event ONE with no sender and the argument 1
// becomes "ONE,nil,1". select('#', ...) also counts nil arguments, which keeps them in the record.
// The events table is created by GameStart.lua, which must have run before the first event
// arrives.
constexpr const char* kDispatcher = R"lua(
LuaEventManager = {}
function LuaEventManager.SendEvent(eventType, sender, ...)
  local args = { eventType, tostring(sender) }
  for i = 1, select('#', ...) do args[#args + 1] = tostring((select(i, ...))) end
  events[#events + 1] = table.concat(args, ',')
end
)lua";

class LuaManagerTest : public ::testing::Test {
 protected:
  LuaManagerTest() : world(clock) {
    engine::Application::set_persistentDataPath(data.str());
    StartOptions::Current().script_data_dir = scripts.str();
    scripts.write("lua/GameStart.lua", kGameStart);
    scripts.write("lua/Dispatcher.lua", kDispatcher);
    engine::ScopedLogCapture quiet;
    lua = world.CreateGameObject("Registry")->AddComponent<LuaManager>();
  }
  ~LuaManagerTest() override {
    engine::Application::set_platform(engine::RuntimePlatform::LinuxPlayer);
    StartOptions::Current().script_data_dir.clear();
  }
  void Step() { world.Step(*clock, 0.1); }
  // A global function's results, joined by spaces.
  std::string Results(const std::string& fn) {
    // Keeps two outcomes apart: "absent" means there is no such function, an empty string means
    // that it ran and returned nothing. Three results 1, 3 and 3 become "1 3 3".
    auto r = lua->CallFunction(fn, {});
    if (!r) return "absent";
    std::string out;
    for (const auto& v : *r) out += (out.empty() ? "" : " ") + v.ToString();
    return out;
  }

  testsupport::TempDir scripts, data;
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world;
  LuaManager* lua;
};

TEST_F(LuaManagerTest, SearchPathFollowsThePlatform) {
  struct Case {
    engine::RuntimePlatform platform;
    std::string folder;  // where the scripts are read
    std::string logged;  // what the log line names
  } cases[] = {
      {engine::RuntimePlatform::LinuxPlayer, scripts.file("lua"), scripts.file("lua")},
      {engine::RuntimePlatform::Android, data.file("luahost/lua64"), data.file("luahost/lua")},
      {engine::RuntimePlatform::IPhonePlayer, data.file("luahost/lua64"), data.file("luahost/lua")},
  };
  for (const auto& c : cases) {
    engine::Application::set_platform(c.platform);
    engine::ScopedLogCapture log;
    // A fresh loader for each platform, so that the search path compared below holds only what
    // this InitLuaPath added.
    lua->lua()->loader() = bind::ScriptLoader();
    lua->InitLuaPath();
    EXPECT_EQ(lua->lua()->loader().search_path(), std::vector<std::string>{c.folder + "/?.lua"});
    EXPECT_TRUE(log->Contains("InitLuaPath: " + c.logged, engine::LogLevel::Info)) << c.logged;
  }
  EXPECT_EQ(LuaManager::ScriptFolderName(8), "lua64");
  EXPECT_EQ(LuaManager::ScriptFolderName(4), "lua");
}

TEST_F(LuaManagerTest, StartsTheScriptsAndRunsUpdateAndBeatsEveryFrame) {
  lua->InitStart();
  ASSERT_TRUE(lua->started());
  ASSERT_TRUE(lua->loop() && lua->loop()->running());
  for (int i = 0; i < 3; ++i) Step();
  // One start, then one Update and one beat for each of the three frames.
  EXPECT_EQ(Results("Counts"), "1 3 3");
}

TEST_F(LuaManagerTest, ErrorInUpdateIsLoggedEveryFrameAndTheHostGoesOn) {
  lua->InitStart();
  lua->DoFile("Dispatcher.lua");
  engine::ScopedLogCapture log;
  // Sets the global failing by calling Lua's own rawset on _G, after which every Update raises its
  // error.
  lua->CallFunction(
      "rawset", {engine::Value(lua->lua()->GetTable("_G")), engine::Value("failing"), engine::Value(true)});
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(log->Count("GameStart.lua:9: update failed"), 3u);
  EXPECT_EQ(log->Count("stack traceback"), 3u);
  // Update raises its count before it fails, so it still reaches 3; the beats also reach 3, so the
  // error does not keep them from running.
  EXPECT_EQ(Results("Counts"), "1 3 3");
}

TEST_F(LuaManagerTest, RequireFileCutsTheLastFourCharacters) {
  scripts.write("lua/mod.lua", "Required = (...) return true");
  lua->InitLuaPath();
  // The suffix itself is not looked at: "mod.lua" and "modabcd" both lose four characters and
  // become "mod".
  for (const char* file : {"mod.lua", "modabcd"}) {
    // Clears the module from package.loaded. Otherwise the second require would return the cached
    // module without running it, and Required would still hold the value of the first round.
    lua->CallFunction("rawset", {engine::Value(lua->lua()->GetTable("package.loaded")), engine::Value("mod"),
                                 engine::Value()});
    lua->RequireFile(file);
    EXPECT_EQ(lua->lua()->GetTable("_G")->Get("Required").ToString(), "mod") << file;
  }
}

TEST_F(LuaManagerTest, CallFunctionOfAnAbsentNameCallsNothing) {
  lua->InitStart();
  engine::ScopedLogCapture log;
  EXPECT_EQ(Results("NoSuchFunction"), "absent");
  // The start has run but no frame has, so both frame counters are still 0.
  EXPECT_EQ(Results("Counts"), "1 0 0");
  EXPECT_EQ(Results("print"), "");  // present, no results
}

TEST_F(LuaManagerTest, FocusAndQuitReachTheDispatcherAndALateDispatcherGetsLaterEvents) {
  lua->InitStart();
  engine::ScopedLogCapture log;
  EventManager::instance().SendEvent("BEFORE", nullptr, {1});  // no dispatcher yet: dropped
  lua->DoFile("Dispatcher.lua");
  world.SendFocus(false);
  world.SendFocus(true);
  world.SendPause(true);
  world.Quit();
  // Four notices give three pairs of events: losing the focus sends the PAUSE pair, regaining it
  // the FOCUS pair and quitting the CLOSE pair, while SendPause adds nothing. Within a pair the
  // SERVER_ event comes first. BEFORE is absent, so events sent without a dispatcher are not
  // queued for a later one.
  EXPECT_EQ(
      Results("Events"),
      "SERVER_GAME_PAUSE_GAME,nil,1 GAME_PAUSE_GAME,nil,1 SERVER_GAME_FOCUS_GAME,nil,1 GAME_FOCUS_GAME,nil,1 "
      "SERVER_GAME_CLOSE_GAME,nil,1 GAME_CLOSE_GAME,nil,1");
}

TEST_F(LuaManagerTest, AMissingMainScriptStopsTheStart) {
  std::filesystem::remove(scripts.file("lua/GameStart.lua"));
  engine::ScopedLogCapture log;
  lua->InitStart();
  EXPECT_FALSE(lua->started());
  EXPECT_TRUE(log->Contains("Failed to run 'GameStart.lua': not found", engine::LogLevel::Error));
  // A frame after the failed start must still run without scripts.
  Step();
}

// A start without its first script has failed: the client quits with a non-zero code, and the
// error names where it looked (on a mobile platform, why there: the development folder's
// GameStart.lua is not read).
TEST_F(LuaManagerTest, AMissingMainScriptFailsTheStartAndSaysWhereItLooked) {
  // In the mobile rows the development folder does hold a GameStart.lua, so the failure there
  // shows that it is not used as a fallback.
  struct Case {
    engine::RuntimePlatform platform;
    bool dev_script;     // the development folder holds GameStart.lua
    std::string looked;  // the file the error names
    bool says_why;
  } cases[] = {
      {engine::RuntimePlatform::LinuxPlayer, false, scripts.file("lua/GameStart.lua"), false},
      {engine::RuntimePlatform::Android, true, data.file("luahost/lua64/GameStart.lua"), true},
      {engine::RuntimePlatform::IPhonePlayer, true, data.file("luahost/lua64/GameStart.lua"), true},
  };
  for (const auto& c : cases) {
    // The rows share one scripts folder, so each one writes or removes the file instead of relying
    // on what the row before left.
    if (c.dev_script)
      scripts.write("lua/GameStart.lua", kGameStart);
    else
      std::filesystem::remove(scripts.file("lua/GameStart.lua"));
    engine::Application::set_platform(c.platform);
    // Each row also gets a world of its own, so a quit request or exit code cannot be left over
    // from the previous row.
    engine::World start_world(clock);  // the world the code goes to
    engine::ScopedLogCapture log;
    auto* manager = start_world.CreateGameObject("Registry")->AddComponent<LuaManager>();
    manager->InitStart();
    EXPECT_FALSE(manager->started()) << c.looked;
    EXPECT_TRUE(start_world.quit_requested()) << c.looked;
    EXPECT_EQ(start_world.exit_code(), kFailedStartExitCode) << c.looked;
    EXPECT_TRUE(log->Contains("Failed to run 'GameStart.lua': not found", engine::LogLevel::Error));
    EXPECT_TRUE(log->Contains("no file '" + c.looked + "'", engine::LogLevel::Error)) << c.looked;
    // Compared with says_why instead of expected true, so the desktop row also checks that the
    // mobile explanation is absent.
    EXPECT_EQ(log->Contains("a mobile platform reads its scripts from the data directory's luahost/lua64/",
                            engine::LogLevel::Error),
              c.says_why)
        << c.looked;
  }
}

TEST_F(LuaManagerTest, CloseDisposesTheStateAndTheDispatcher) {
  lua->InitStart();
  lua->DoFile("Dispatcher.lua");
  EventManager::instance().SendEvent("ONE", nullptr, {});
  EXPECT_TRUE(EventManager::instance().has_dispatcher());
  lua->Close();
  EXPECT_EQ(lua->lua(), nullptr);
  EXPECT_FALSE(EventManager::instance().has_dispatcher());
  // With the dispatcher gone, sending an event and running a frame must both get by without a Lua
  // state.
  EventManager::instance().SendEvent("TWO", nullptr, {});
  Step();
}

// os.exit from a script is a quit with that code: the script stops there (a pcall that catches
// the exit does not let it go on, nor do other scripts run in that frame), nothing is logged as
// an error, and the quit sequence still reaches the scripts.
TEST_F(LuaManagerTest, OsExitIsACleanQuitWithItsCode) {
  // afterPcall is set only if the script continues after the pcall that wraps os.exit, so it has
  // to stay nil.
  scripts.write("lua/Exit.lua", R"lua(
    function ExitNow(code)
      local ok = pcall(function() os.exit(code) end)
      afterPcall = true
    end
  )lua");
  lua->InitStart();
  lua->DoFile("Dispatcher.lua");
  lua->DoFile("Exit.lua");
  engine::ScopedLogCapture log;
  // A number is passed on as the exit code, and false stands for failure, which gives 1.
  struct Case {
    engine::Value arg;
    int code;
  } cases[] = {{engine::Value(int64_t{3}), 3}, {engine::Value(false), 1}};
  for (const auto& c : cases) {
    engine::World quit_world(clock);  // the world the code goes to
    lua->GetFunction("ExitNow")->Call(engine::ValueArray{c.arg});
    EXPECT_TRUE(quit_world.quit_requested());
    EXPECT_EQ(quit_world.exit_code(), c.code);
    lua->GetFunction("Update")->Call({});  // no script runs until the quit sequence
    // Called by hand because the manager lives in the fixture's world, not in quit_world. It has
    // to come before Results, since no script function runs between the exit and the quit
    // sequence.
    lua->OnApplicationQuit();
    EXPECT_EQ(lua->lua()->GetTable("_G")->Get("afterPcall").ToString(), "nil");
    // Still 0 updates: the direct call to Update above did not run the script.
    EXPECT_EQ(Results("Counts"), "1 0 0");
  }
  EXPECT_NE(Results("Events").find("SERVER_GAME_CLOSE_GAME,nil,1 GAME_CLOSE_GAME,nil,1"), std::string::npos);
  EXPECT_FALSE(log->Contains("quitting", engine::LogLevel::Error));
  EXPECT_TRUE(log->Contains("os.exit(3) from a script: quitting"));
}

}  // namespace
}  // namespace Kelmora
