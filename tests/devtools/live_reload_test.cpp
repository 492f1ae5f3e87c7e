/*
 * Runs the edit-and-reload cycle on real files: a test writes a module, the watcher's Poll reports
 * the changed paths, and ReloadModule applies one of them to a running Lua state. Scripts hold on
 * to module tables and class tables, so a reload has to update those tables in place, keep their
 * data and swap their functions. A failed reload must leave everything as it was. Polls are made
 * by hand, which keeps the order of writes and reports fixed.
 */
#include <gtest/gtest.h>

#include "bind/lua.h"
#include "bind/lua_test_util.h"
#include "bind/state.h"
#include "devtools/module_reload.h"
#include "devtools/script_watcher.h"
#include "engine/core/log.h"
#include "support/temp_dir.h"

namespace devtools {
namespace {

using testsupport::RunLua;

class LiveReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lua = testsupport::NewState();
    lua->loader().AddSearchPath(dir.str(), true);
  }
  // Writes the file the way editors that save in place do, then lets the watcher see it.
  std::vector<std::filesystem::path> Edit(const std::string& rel, const std::string& text) {
    dir.write(rel, text);
    return watcher.Poll();
  }

  // Must stay above `watcher`, which is built from its path: members are initialized in the order
  // they are declared.
  testsupport::TempDir dir;
  ScriptWatcher watcher{dir.path()};
  std::unique_ptr<bind::LuaState> lua;
  engine::ScopedLogCapture log;
};

constexpr const char* kCounterV1 = R"(
local M = { count = 0 }
function M.hit() M.count = M.count + 1; return "v1" end
return M
)";
// Differs from the first text in the step, the returned name and the extra field, so the checks
// can tell kept data from new code.
constexpr const char* kCounterV2 = R"(
local M = { count = 0, added = "new" }
function M.hit() M.count = M.count + 10; return "v2" end
return M
)";

TEST_F(LiveReloadTest, ChangedModuleGetsNewFunctionsAndKeepsItsState) {
  dir.write("game/counter.lua", kCounterV1);
  // Takes up the file's creation, so that the next poll reports the edit by itself.
  watcher.Poll();
  RunLua(*lua, "counter = require('game.counter'); counter.hit(); counter.hit()");
  auto changed = Edit("game/counter.lua", kCounterV2);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(ReloadModule(*lua, changed[0]), ReloadResult::kReloaded);
  // The table the scripts hold is the same one, its count kept, its function new.
  EXPECT_EQ(RunLua(*lua, "return counter.hit() .. ' ' .. counter.count .. ' ' .. counter.added"),
            "v2 12 new");
  EXPECT_EQ(RunLua(*lua, "return tostring(require('game.counter') == counter)"), "true");
}

TEST_F(LiveReloadTest, ClassTableReplacedByTheFileStaysForItsInstances) {
  // The file sets a global and returns nothing, so require stores just `true` for it. The class
  // table has to be matched through the global, because `w` keeps the old table as its metatable.
  dir.write("Widget.lua",
            "Widget = { size = 1 }\nWidget.__index = Widget\nfunction Widget:Name() return 'old' end\n");
  RunLua(*lua, "require('Widget'); w = setmetatable({}, Widget); Widget.size = 5");
  auto changed =
      Edit("Widget.lua",
           "Widget = { size = 1 }\nWidget.__index = Widget\nfunction Widget:Name() return 'new' end\n");
  ASSERT_EQ(ReloadModule(*lua, changed.at(0)), ReloadResult::kReloaded);
  // The instance made before the edit sees the new method, and the 5 set at run time outlives the
  // file's 1.
  EXPECT_EQ(RunLua(*lua, "return w:Name() .. ' ' .. Widget.size"), "new 5");
}

TEST_F(LiveReloadTest, FailedReloadKeepsTheOldModuleAndNamesTheLine) {
  dir.write("counter.lua", kCounterV1);
  RunLua(*lua, "counter = require('counter'); keep = 'before'");
  // The first text fails to compile, so none of it runs. The second fails on its last step but
  // one, after `keep` has been overwritten, so the reload must also undo globals set by the
  // half-run file.
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"local M = {}\nfunction M.hit( return 'broken' end\nreturn M\n", "counter.lua:2"},
      {"keep = 'clobbered'\nlocal M = {}\nfunction M.hit() return 'v3' end\nerror('boom')\nreturn M\n",
       "counter.lua:4"},
  };
  for (const Case& c : cases) {
    log->Clear();
    auto changed = Edit("counter.lua", c.text);
    // In the first round the original write is still unreported; it and the edit come back as one
    // path.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(ReloadModule(*lua, changed[0]), ReloadResult::kFailed);
    EXPECT_TRUE(log->Contains(c.where, engine::LogLevel::Error)) << c.where;
    EXPECT_EQ(RunLua(*lua, "return counter.hit() .. ' ' .. keep"), "v1 before") << c.where;
  }
}

TEST_F(LiveReloadTest, OnlyLoadedModulesReloadAndNewFoldersAreWatched) {
  auto changed = Edit("later/fresh.lua", "return {}");
  ASSERT_EQ(changed.size(), 1u);  // written into a folder made after the watcher started
  // No script has required this file, so there is no table to update and the reload does not load
  // it.
  EXPECT_EQ(ReloadModule(*lua, changed[0]), ReloadResult::kNotLoaded);
  // Scripts may write either form in require, and Lua would keep a separate package.loaded entry
  // for each.
  EXPECT_EQ(ModuleNamesFor(lua->loader(), dir.path() / "later/fresh.lua"),
            (std::vector<std::string>{"later.fresh", "later/fresh"}));
  EXPECT_TRUE(ModuleNamesFor(lua->loader(), "/elsewhere/x.lua").empty());
  EXPECT_TRUE(watcher.Poll().empty());
}

}  // namespace
}  // namespace devtools
