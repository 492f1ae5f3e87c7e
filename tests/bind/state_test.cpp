/*
 * Checks what a fresh Lua state offers to scripts and how it reports trouble. One test calls into
 * the native modules and print, one follows a script error from a file into the log, and one looks
 * up functions by dotted name. Failures inside a function handle end up in the log with a nil
 * result, while RunLua throws, so the tests read errors from a log capture.
 */
#include <gtest/gtest.h>

#include "bind/lua_test_util.h"
#include "engine/core/log.h"
#include "support/temp_dir.h"

namespace {

using testsupport::RunLua;

TEST(LuaStateTest, PrintGoesToTheLogAndNativeModulesAreOpen) {
  engine::ScopedLogCapture log;
  auto owned_state = testsupport::NewState();
  bind::LuaState& state = *owned_state;
  for (const char* ours : {"'pb'", "'sproto.core'", "'protobuf.c'"}) EXPECT_EQ(log->Count(ours), 0u) << ours;
  EXPECT_EQ(RunLua(state, "return type(require('pb').encode)"), "function");
  RunLua(state, "print('one', 2, nil)");
  // The arguments are joined by tabs and nil is written out, as in Lua's own print, but the line
  // goes to the log at Info level.
  EXPECT_TRUE(log->Contains("one\t2\tnil", engine::LogLevel::Info));
  EXPECT_EQ(RunLua(state, "return require('cjson').encode({1, 2})"), "[1,2]");
  // cjson.safe returns nil and a message instead of raising an error; select(2, ...) picks the
  // message.
  EXPECT_EQ(RunLua(state, "return select(2, require('cjson.safe').decode('{'))"),
            "Expected object key string but found T_END at character 2");
  EXPECT_EQ(RunLua(state, "return require('bit').band(6, 3)"), "2");
  // lpeg's match returns the position after the match, so two matched characters give 3.
  EXPECT_EQ(RunLua(state, "return require('lpeg').match(require('lpeg').P('ab'), 'abc')"), "3");
  EXPECT_EQ(RunLua(state, "return type(require('socket.core').gettime())"), "number");
  EXPECT_EQ(RunLua(state, "return type(require('sproto.core').encode)"), "function");
  EXPECT_EQ(RunLua(state, "return type(require('protobuf.c')._env_new)"), "function");
  // jit.status returns more than one value; RunLua keeps the first, which tells whether the
  // compiler is on.
  EXPECT_EQ(RunLua(state, "return jit.status()"), "true");
}

TEST(LuaStateTest, ScriptErrorsCarryTheTraceback) {
  testsupport::TempDir dir;
  dir.write("lua/Broken.lua",
            "local function inner()\n  error('bad thing')\nend\nfunction Outer() inner() end\n");
  auto owned_state = testsupport::NewState();
  bind::LuaState& state = *owned_state;
  state.loader().AddSearchPath(dir.file("lua"), false);
  state.DoFile("Broken.lua");
  // Capturing starts after the file has loaded, so the single entry expected below belongs to the
  // failed call.
  engine::ScopedLogCapture log;
  auto fn = state.GetFunction("Outer");
  ASSERT_TRUE(fn);
  EXPECT_TRUE(fn->Call({}).is_nil());
  ASSERT_EQ(log->Entries().size(), 1u);
  const std::string line = log->Entries()[0].message;
  EXPECT_EQ(log->Entries()[0].level, engine::LogLevel::Error);
  EXPECT_NE(line.find("Broken.lua:2: bad thing"), std::string::npos) << line;
  EXPECT_NE(line.find("stack traceback"), std::string::npos) << line;
  EXPECT_NE(line.find("Broken.lua:4"), std::string::npos) << line;
}

TEST(LuaStateTest, GetFunctionWalksDottedPathsAndLogsMisses) {
  auto owned_state = testsupport::NewState();
  bind::LuaState& state = *owned_state;
  RunLua(state, "ItemBase = { PreAwake = function(a) return a end }");
  engine::ScopedLogCapture log;
  EXPECT_TRUE(state.GetFunction("ItemBase.PreAwake"));
  // Three ways to miss: the last key is absent, the first table is absent, and the path tries to
  // step into a function, which has no fields.
  for (const char* absent : {"ItemBase.Missing", "Nowhere.PreAwake", "ItemBase.PreAwake.x"}) {
    EXPECT_FALSE(state.GetFunction(absent)) << absent;
    EXPECT_TRUE(
        log->Contains(std::string("Lua function ") + absent + " not exists", engine::LogLevel::Warning));
  }
  // Hits and misses alike must leave the Lua stack as they found it, or repeated lookups would
  // slowly fill it.
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

}  // namespace
