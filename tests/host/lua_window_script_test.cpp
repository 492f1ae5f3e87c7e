// The hand-over of parts to real Lua classes, through the sample game's UI framework.
#include <gtest/gtest.h>

#include "engine/scene/scene_data.h"
#include "host/lua_host_fixture.h"
#include "host/lua_items.h"
#include "host/lua_window.h"

namespace {

// Puts the test classes straight into package.loaded, so requiring ui.ProbeWindow returns the
// table given here and needs no file. The classes store what they receive in Seen, and the Probe
// functions turn that into short strings for the C++ side to compare.
constexpr const char* kWindowScript = R"lua(
require "ui.UIFramework"
Seen = {}
package.loaded["ui.ProbeWindow"] = {
  Awake = function(self) Seen.window = self end,
}
package.loaded["ui.ProbeItem"] = {
  OnDestroy = function(self) Seen.destroyed = (Seen.destroyed or 0) + 1; Seen.destroyedSelf = self end,
}
package.loaded["ui.BrokenWindow"] = {
  Awake = function(self) error("broken window") end,
}
Probe = {}
function Probe.Window()
  local w = Seen.window
  return w.components.This.name .. "|" .. tostring(w.components.Title ~= nil) .. "|" ..
         tostring(w.redDots[1] ~= nil) .. tostring(w.redDots[2] ~= nil) .. tostring(w.redDots[3] ~= nil)
end
function Probe.SameObject(obj) return Seen.window.components.This == obj end
function Probe.Destroyed()
  return tostring(Seen.destroyed) .. "|" .. tostring(Seen.destroyedSelf.components == nil)
end
)lua";

// Builds a window with four listed parts: A, B and C as red dots and Title as a plain object. B
// has no RedDot component, which makes the gap that the first test looks for. The script name is
// pasted into the JSON as it is, so it must need no escaping.
nlohmann::json Window(const std::string& script) {
  return nlohmann::json::parse(R"({ "name": "W",
    "components": [ { "type": "Kelmora.LuaWindow", "fields": { "ScriptName": ")" +
                               script + R"(",
      "ItemList": [ {"ref": "W/A"}, {"ref": "W/B"}, {"ref": "W/Title"}, {"ref": "W/C"} ],
      "TypeList": [ "RedDot", "RedDot", "GameObject", "RedDot" ] } } ],
    "children": [ { "name": "A", "components": [ { "type": "Kelmora.RedDot" } ] }, { "name": "B" }, { "name": "Title" },
                  { "name": "C", "components": [ { "type": "Kelmora.RedDot" } ] } ] })");
}

class LuaWindowScriptTest : public testsupport::LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    Load("probe_fixture", kWindowScript);
  }
};

TEST_F(LuaWindowScriptTest, TheWindowClassGetsItsPartTables) {
  engine::GameObject* win = engine::SceneData::Instantiate(world, Window("ProbeWindow"));
  // The third red-dot part is at key 3 although the second had no badge.
  EXPECT_EQ(Call("Probe.Window").AsString(), "ProbeWindow|true|truefalsetrue");
  // The same scene object comes back as the same script value.
  EXPECT_TRUE(Call("Probe.SameObject", {engine::Value(win)}).AsBool());
}

TEST_F(LuaWindowScriptTest, ItemsAreFinalisedAndTheirReferencesReleased) {
  // Releases what earlier code has already dropped, so those references do not inflate the count
  // that the test compares with at the end.
  lua->ReleaseDropped();
  const int64_t refs = lua->live_refs();
  auto tree = nlohmann::json::parse(R"({ "name": "I",
    "components": [ { "type": "Kelmora.LuaItems", "fields": { "ScriptName": "ProbeItem", "ItemList": [], "TypeList": [] } } ] })");
  engine::GameObject* item = engine::SceneData::Instantiate(world, tree);
  EXPECT_NE(item->GetComponent<Kelmora::LuaItems>()->LuaTable, nullptr);
  world.Destroy(item);
  world.Step(*clock, 0.02);
  // OnDestroy ran exactly once, and by now the instance has lost its components table.
  EXPECT_EQ(Call("Probe.Destroyed").AsString(), "1|true");
  // References let go on the C++ side are counted until this call, so the comparison has to come
  // after it.
  lua->ReleaseDropped();
  EXPECT_EQ(lua->live_refs(), refs);
}

TEST_F(LuaWindowScriptTest, AScriptErrorInTheWindowIsLoggedAndTheHostGoesOn) {
  engine::GameObject* win = engine::SceneData::Instantiate(world, Window("BrokenWindow"));
  // The object still gets its new name although Awake raised an error.
  EXPECT_EQ(win->name(), "BrokenWindow");
  EXPECT_TRUE(log->Contains("broken window", engine::LogLevel::Error));
  world.Step(*clock, 0.02);
}

}  // namespace
