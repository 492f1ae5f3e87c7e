/*
 * Checks how a debugger module is attached to a Lua state. The good case goes through a real
 * loopback socket to a fake editor, which hears one line and answers it. The bad cases must return
 * false and log an error, so that a missing debugger does not stop the start.
 */
#include "devtools/debug_hook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bind/lua_test_util.h"
#include "devtools/fake_editor.h"
#include "engine/core/log.h"
#include "support/temp_dir.h"

namespace devtools {
namespace {

std::string Fixtures() {
  // KELMORA_SOURCE_DIR must be set when the tests run: getenv returns null for an unset name, and
  // a std::string cannot be built from null.
  return std::string(std::getenv("KELMORA_SOURCE_DIR")) + "/tests/devtools/fixtures/lua";
}

TEST(DebugHook, DebuggerModuleConnectsToTheEditorOverLoopback) {
  auto lua = testsupport::NewState();
  lua->loader().AddSearchPath(Fixtures(), true);
  testsupport::FakeEditor editor;
  engine::ScopedLogCapture log;
  ASSERT_TRUE(AttachDebugger(*lua, "probe_debugger", editor.port()))
      << (log->Entries().empty() ? "" : log->Entries().back().message);
  // Heard waits for the editor's thread to finish, so the line is complete. Finding the text at
  // position 0 means the line starts with it.
  EXPECT_EQ(editor.Heard().rfind("attached from", 0), 0u);
  EXPECT_EQ(testsupport::RunLua(*lua, "return package.loaded.probe_debugger.answer"), "go");
}

TEST(DebugHook, MissingOrUnfitDebuggerIsAClearErrorAndTheStartGoesOn) {
  testsupport::TempDir dir;
  dir.write("nostart.lua", "return {}");
  auto lua = testsupport::NewState();
  lua->loader().AddSearchPath(dir.str(), true);
  engine::ScopedLogCapture log;
  EXPECT_FALSE(AttachDebugger(*lua, "absent_debugger", 8172));
  EXPECT_TRUE(log->Contains("Failed to attach the debugger 'absent_debugger'", engine::LogLevel::Error));
  // This module loads but returns a table without `start`, so it gets past require and fails at
  // the next step.
  EXPECT_FALSE(AttachDebugger(*lua, "nostart", 8172));
  EXPECT_TRUE(log->Contains("has no start function", engine::LogLevel::Error));
  EXPECT_EQ(lua_gettop(lua->L()), 0);
}

}  // namespace
}  // namespace devtools
