/*
 * Exercises the script loader alone and through a real Lua state: the order of search folders, the
 * lookup behind require, bundle files and the parser's refusals. Tests that run scripts write
 * modules into a temporary folder, register it with the state's loader and compare what require
 * returns as a string. Lua keeps loaded modules in package.loaded, so a second lookup of the same
 * name needs that entry cleared first.
 */
#include "bind/loader.h"

#include <gtest/gtest.h>

#include "bind/lua_test_util.h"
#include "support/temp_dir.h"

namespace {

using testsupport::RunLua;

TEST(ScriptLoaderTest, SearchPathTakesFullPathsOnly) {
  bind::ScriptLoader loader;
  try {
    loader.AddSearchPath("relative/lua", false);
    FAIL() << "a relative folder was accepted";
  } catch (const bind::LoaderError& e) {
    EXPECT_STREQ(e.what(), "relative/lua is not a full path");
  }
  loader.AddSearchPath("/b", false);
  loader.AddSearchPath("/a", true);
  loader.AddSearchPath("/b", true);  // moves, no duplicate
  // Folders are stored as Lua patterns ending in "/?.lua". The list goes from /b to /a, /b and
  // then, as the repeated /b moves to the front, to /b, /a.
  EXPECT_EQ(loader.search_path(), (std::vector<std::string>{"/b/?.lua", "/a/?.lua"}));
}

TEST(ScriptLoaderTest, FrontOfThePathWinsAndRequireFindsFolders) {
  testsupport::TempDir dir;
  dir.write("first/Mod.lua", "return 'first'");
  dir.write("second/Mod.lua", "return 'second'");
  dir.write("second/logic/battle.lua", "return 'battle'");
  auto owned_state = testsupport::NewState();
  bind::LuaState& state = *owned_state;
  state.loader().AddSearchPath(dir.file("second"), false);
  // Added last but at the front, so first/Mod.lua hides second/Mod.lua. The logic folder exists
  // only under second, so the next require also proves that the search falls through to later
  // folders.
  state.loader().AddSearchPath(dir.file("first"), true);
  EXPECT_EQ(RunLua(state, "return require('Mod')"), "first");
  EXPECT_EQ(RunLua(state, "return require('logic.battle')"), "battle");
  try {
    RunLua(state, "return require('absent')");
    FAIL();
  } catch (const bind::ScriptError& e) {
    // The error has to list the files that were tried, or a missing module could not be traced to
    // the folders searched.
    EXPECT_NE(std::string(e.what()).find(dir.file("first/absent.lua")), std::string::npos) << e.what();
  }
}

TEST(ScriptLoaderTest, AFolderWhoseNameHoldsAQuestionMarkIsSearched) {
  testsupport::TempDir dir;
  // "?" is Lua's placeholder for the module name. Replacing it everywhere in the pattern would
  // look for "data logic/mainx/lua/logic/main.lua" and miss the file.
  dir.write("data ?x/lua/logic/main.lua", "return 'found'");
  auto owned_state = testsupport::NewState();
  bind::LuaState& state = *owned_state;
  state.loader().AddSearchPath(dir.file("data ?x/lua"), false);
  EXPECT_EQ(RunLua(state, "return require('logic.main')"), "found");
}

TEST(ScriptLoaderTest, BundlesServeModulesInBundleMode) {
  testsupport::TempDir dir;
  std::string a = "return 'from bundle'";
  std::string b = "return 40 + 2";
  // After the header, an entry is its byte length, a space, the name and a newline, then exactly
  // that many bytes. Nothing separates entries: the 20 bytes of `a` are followed at once by "13
  // answer".
  dir.write("lua/lua_logic.bdl", "KBDL1\n" + std::to_string(a.size()) + " logic/hello\n" + a +
                                     std::to_string(b.size()) + " answer\n" + b);
  dir.write("plain/answer.lua", "return 'plain'");
  auto owned_state = testsupport::NewState();
  bind::LuaState& state = *owned_state;
  state.loader().AddSearchPath(dir.file("plain"), false);
  EXPECT_FALSE(state.loader().AddBundle("lua_math", dir.file("lua/lua_math.bdl")));  // absent: skipped
  EXPECT_TRUE(state.loader().AddBundle("lua_logic", dir.file("lua/lua_logic.bdl")));
  EXPECT_EQ(RunLua(state, "return require('answer')"), "plain");  // bundle mode off
  state.loader().set_bundle_mode(true);
  // The earlier require left 'plain' in package.loaded, which would be returned again without the
  // reset. The answer 42 then shows that a bundle comes before the search folders in bundle mode.
  EXPECT_EQ(RunLua(state, "package.loaded.answer = nil return require('answer')"), "42");
  // The bundle names this entry with a slash, yet the dotted name finds it.
  EXPECT_EQ(RunLua(state, "return require('logic.hello')"), "from bundle");
}

// One malformed part per case. "5 a" promises five bytes where three follow, "3" has no name after
// the length, and the row of nines does not fit in 64 bits, so it must be refused rather than wrap
// round.
TEST(ScriptLoaderTest, CorruptBundlesAreRefusedWithTheReason) {
  struct Case {
    const char* bytes;
    const char* reason;
  } cases[] = {
      {"", "does not start with KBDL1"},
      {"KBDL2\n", "does not start with KBDL1"},
      {"KBDL1\n5 a\nabc", "runs past the end"},
      {"KBDL1\nx a\n", "bad entry length"},
      {"KBDL1\n3\nabc", "bad entry head"},
      {"KBDL1\n1 a\nx1 a\ny", "appears twice"},
      {"KBDL1\n99999999999999999999999 a\n", "bad entry length"},
  };
  for (const auto& c : cases) {
    try {
      bind::ScriptLoader::ParseBundle(c.bytes, "/x.bdl");
      ADD_FAILURE() << "accepted: " << c.bytes;
    } catch (const bind::LoaderError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("/x.bdl"), std::string::npos) << e.what();
    }
  }
  // A header without entries is a valid empty bundle, unlike the empty text above, which lacks the
  // header.
  EXPECT_EQ(bind::ScriptLoader::ParseBundle("KBDL1\n", "/x.bdl").size(), 0u);
}

}  // namespace
