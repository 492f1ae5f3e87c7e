/*
 * Checks the Lua annotation files generated from the type registry. The fixture registers the
 * types and generates the stubs in memory; the tests then search that text for the registered
 * members and for a few exact declarations, and finally write the files out and compile them. The
 * texts are keyed by top-level namespace, so a nested namespace shares its parent's file.
 */
#include "devtools/lua_stubs.h"

#include <gtest/gtest.h>

#include "bind/classes.h"
#include "bind/lua.h"
#include "engine/core/reflection.h"
#include "host/types.h"
#include "support/temp_dir.h"

namespace devtools {
namespace {

// Builds the name as scripts write it; a type whose Lua namespace is empty gets no leading dot.
std::string ScriptClass(const engine::TypeInfo& t) {
  std::string ns = bind::LuaNamespace(t.ns());
  return ns.empty() ? t.name() : ns + "." + t.name();
}

class LuaStubsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration has to come first, since the stubs are made from what the registry holds at
    // that moment.
    Kelmora::RegisterAllTypes();
    files = GenerateLuaStubs();
  }
  const std::string& File(const engine::TypeInfo& t) {
    std::string ns = bind::LuaNamespace(t.ns());
    // Keeps the part before the first dot: "A.B" gives "A", and a name without a dot stays whole.
    // An absent file yields an empty text, so the searches fail with the name of the class.
    return files[ns.substr(0, ns.find('.'))];
  }
  std::map<std::string, std::string> files;
};

// Every class and member the registry gives scripts has its annotation, in the form scripts
// call it: "." for statics, ":" for instance methods.
TEST_F(LuaStubsTest, EveryRegisteredClassAndMemberIsAnnotated) {
  size_t members = 0;
  for (const engine::TypeInfo* t : engine::TypeRegistry::Instance().All()) {
    const std::string& text = File(*t);
    const std::string cls = ScriptClass(*t);
    // Checking what follows the name, either " : " or the line's end, keeps a class from being
    // matched by a longer name that starts the same way.
    EXPECT_NE(text.find("---@class " + cls + (t->base() ? " : " : "\n")), std::string::npos) << cls;
    for (const auto& m : t->methods) {
      std::string head = cls + (m.is_static ? "." : ":") + m.name + "(";
      // A second Lua function of the same name would replace the first, so further overloads may
      // appear as comment lines instead.
      EXPECT_TRUE(text.find("function " + head) != std::string::npos ||
                  text.find("-- overload: " + head) != std::string::npos)
          << head;
      ++members;
    }
    for (const auto& f : t->fields) {
      EXPECT_NE(text.find("---@field " + f.name + " "), std::string::npos) << cls << "." << f.name;
      ++members;
    }
  }
  // Without this, an empty registry would pass with nothing checked.
  EXPECT_GT(members, 100u);
}

TEST_F(LuaStubsTest, TypesComeFromTheDeclarations) {
  // Stays valid while files["Engine"] is looked up below, as inserting into a std::map does not
  // move its elements.
  const std::string& k = files["Kelmora"];
  EXPECT_NE(
      k.find("---@class Kelmora.GameFacade : Engine.Component\n---@field Instance Kelmora.GameFacade static"),
      std::string::npos);
  EXPECT_NE(k.find("---@param p1 number\nfunction Kelmora.PlayerPrefsManager:SetMusicValue(p1) end"),
            std::string::npos);
  EXPECT_NE(k.find("---@param p1 string\n---@return Engine.GameObject\nfunction "
                   "Kelmora.TemplateUtility.Instantiate(p1)"),
            std::string::npos);
  EXPECT_NE(files["Engine"].find("---@class Engine.Vector3\n---@field x number"), std::string::npos);
}

TEST_F(LuaStubsTest, WrittenFilesAreValidLua) {
  testsupport::TempDir dir;
  auto written = WriteLuaStubs(dir.path() / "stubs");
  ASSERT_GE(written.size(), 2u);
  // Needs no libraries, because loadfile compiles a chunk without running it.
  lua_State* L = luaL_newstate();
  for (const auto& path : written) {
    EXPECT_EQ(luaL_loadfile(L, path.c_str()), 0) << path << ": " << lua_tostring(L, -1);
    // Removes the compiled chunk or the error message, whichever loadfile pushed.
    lua_settop(L, 0);
  }
  lua_close(L);
}

}  // namespace
}  // namespace devtools
