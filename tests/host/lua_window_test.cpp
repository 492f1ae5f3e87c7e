/*
 * Builds window templates from JSON, instantiates them in a world on a manual clock and checks
 * what the Kelmora.LuaWindow component in them passes to script. A FakeScriptBridge stands where
 * the script side would be: it records calls with their paths and arguments, and its handlers
 * choose what a call returns. Binding happens during instantiation, so the tests set handlers and
 * log capture first, create the window, and then read the recorded PreAwake call. Its three
 * arguments carry the outcome.
 */
#include "host/lua_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"
#include "engine/ui/ui.h"
#include "host/fake_script_bridge.h"
#include "host/lua_ui_state.h"
#include "ui/red_dot.h"

namespace {

using testsupport::FakeScriptBridge;
using testsupport::FakeTable;

// Template "Win": parts listed in order with what to take from each.
nlohmann::json Template(const nlohmann::json& parts, const nlohmann::json& types,
                        const nlohmann::json& children) {
  // The root is called Win here, but binding renames it to the ScriptName, BagWindow. Part refs
  // are therefore written as "Win/..." while lookups after instantiation use "BagWindow/...".
  // ItemList and TypeList are matched by index.
  return {{"name", "Win"},
          {"components",
           {{{"type", "Kelmora.LuaWindow"},
             {"fields", {{"ItemList", parts}, {"TypeList", types}, {"ScriptName", "BagWindow"}}}}}},
          {"children", children}};
}
nlohmann::json Ref(const std::string& path) { return {{"ref", path}}; }
nlohmann::json Child(const std::string& name, std::vector<std::string> components = {}) {
  // Starting from an explicit array gives an object without components an empty list; a default
  // json value would be null.
  nlohmann::json cs = nlohmann::json::array();
  for (auto& c : components) cs.push_back({{"type", c}});
  return {{"name", name}, {"components", cs}};
}

class LuaWindowTest : public ::testing::Test {
 protected:
  engine::World world{std::make_shared<engine::ManualClock>()};
  FakeScriptBridge bridge;
  std::shared_ptr<FakeTable> window_class = FakeScriptBridge::NewTable("BagWindow class");

  void SetUp() override {
    // Answers the class lookup with the one table the fixture holds, so a test can compare
    // addresses to prove that this very table reaches PreAwake.
    bridge.handlers["UI.Manager.GetWindow"] = [this](auto) { return engine::Value(window_class); };
  }
  engine::GameObject* Make(const nlohmann::json& tree) { return engine::SceneData::Instantiate(world, tree); }
  // Returns the bridge's own record, not a copy, and the first one if the path was called more
  // than once.
  const FakeScriptBridge::CallRecord& PreAwake() {
    for (const auto& c : bridge.calls)
      if (c.path == "WindowBase.PreAwake") return c;
    // There is no record to refer to at this point, so it throws, which GoogleTest reports as a
    // failure of the calling test.
    throw std::runtime_error("WindowBase.PreAwake was not called");
  }
};

TEST_F(LuaWindowTest, HandsThePartsToTheWindowClass) {
  engine::GameObject* win = Make(Template(
      {Ref("Win/Title"), Ref("Win/Icon"), Ref("Win/Badge")}, {"GameObject", "engine.Image", "RedDot"},
      {Child("Title"), Child("Icon", {"engine.Image"}), Child("Badge", {"engine.Image", "Kelmora.RedDot"})}));

  EXPECT_EQ(win->name(), "BagWindow");
  EXPECT_EQ(bridge.CallPaths(), (std::vector<std::string>{"Utility.GetEmptyTable", "Utility.GetEmptyTable",
                                                          "UI.Manager.GetWindow", "WindowBase.PreAwake"}));
  EXPECT_EQ(bridge.calls[2].args.at(0).AsString(), "BagWindow");
  const auto& args = PreAwake().args;
  ASSERT_EQ(args.size(), 3u);
  // Window order: class, components, red dots.
  EXPECT_EQ(&FakeScriptBridge::TableOf(args[0]), window_class.get());
  auto& components = FakeScriptBridge::TableOf(args[1]);
  auto& red_dots = FakeScriptBridge::TableOf(args[2]);
  // Title, Icon and This; the Badge part goes to the red-dot table alone.
  EXPECT_EQ(components.fields.size(), 3u);
  EXPECT_EQ(components.fields.at("Title").AsObject(), world.FindAny("BagWindow/Title"));
  EXPECT_EQ(components.fields.at("Icon").AsObject(),
            world.FindAny("BagWindow/Icon")->GetComponent<engine::Image>());
  EXPECT_EQ(components.fields.at("This").AsObject(), win);
  // Badge is part 3 but the first red-dot entry, so its key is 1: keys count red-dot entries, not
  // parts.
  ASSERT_EQ(red_dots.items.size(), 1u);
  EXPECT_EQ(red_dots.items.at(1).AsObject(),
            world.FindAny("BagWindow/Badge")->GetComponent<Kelmora::RedDot>());
}

TEST_F(LuaWindowTest, RedDotsKeepTheirPositions) {
  // The second red-dot part has no badge: the third entry still sits at key 3.
  Make(
      Template({Ref("Win/A"), Ref("Win/B"), Ref("Win/Title"), Ref("Win/C")},
               {"RedDot", "RedDot", "GameObject", "RedDot"},
               {Child("A", {"Kelmora.RedDot"}), Child("B"), Child("Title"), Child("C", {"Kelmora.RedDot"})}));
  // Parts 1, 2 and 4 are red-dot entries 1, 2 and 3, as Title takes no key. B leaves key 2 unset
  // instead of moving C down to it.
  auto& red_dots = FakeScriptBridge::TableOf(PreAwake().args[2]);
  EXPECT_EQ(red_dots.items.size(), 2u);
  EXPECT_EQ(red_dots.items.at(1).AsObject(), world.FindAny("BagWindow/A")->GetComponent<Kelmora::RedDot>());
  EXPECT_EQ(red_dots.items.count(2), 0u);
  EXPECT_EQ(red_dots.items.at(3).AsObject(), world.FindAny("BagWindow/C")->GetComponent<Kelmora::RedDot>());
}

// Components are keyed by the object's own name, not its path. Both refs end in Label, so part 2
// overwrites part 1.
TEST_F(LuaWindowTest, ALaterPartOfTheSameNameReplacesTheEarlier) {
  nlohmann::json inner = Child("Group");
  inner["children"] = nlohmann::json::array({Child("Label")});
  Make(Template({Ref("Win/Label"), Ref("Win/Group/Label")}, {"GameObject", "GameObject"},
                {Child("Label"), inner}));
  auto& components = FakeScriptBridge::TableOf(PreAwake().args[1]);
  EXPECT_EQ(components.fields.at("Label").AsObject(), world.FindAny("BagWindow/Group/Label"));
}

TEST_F(LuaWindowTest, ATemplateWithoutPartsPassesOnlyThis) {
  engine::GameObject* win =
      Make(Template(nlohmann::json::array(), nlohmann::json::array(), nlohmann::json::array()));
  auto& components = FakeScriptBridge::TableOf(PreAwake().args[1]);
  ASSERT_EQ(components.fields.size(), 1u);
  EXPECT_EQ(components.fields.at("This").AsObject(), win);
  EXPECT_TRUE(FakeScriptBridge::TableOf(PreAwake().args[2]).items.empty());
}

TEST_F(LuaWindowTest, FaultyPartListsAreReportedAndSkipped) {
  engine::ScopedLogCapture log;
  // Part 2 does not resolve, part 3 names an unknown type, part 4 has no type entry.
  Make(Template({Ref("Win/A"), Ref("Win/Gone"), Ref("Win/B"), Ref("Win/C")},
                {"GameObject", "GameObject", "NoSuchType"}, {Child("A"), Child("B"), Child("C")}));
  auto& components = FakeScriptBridge::TableOf(PreAwake().args[1]);
  EXPECT_EQ(components.fields.size(), 2u);  // A and This
  EXPECT_TRUE(components.fields.count("A"));
  EXPECT_TRUE(log->Contains("part 2 is missing", engine::LogLevel::Warning));
  EXPECT_TRUE(log->Contains("unknown type 'NoSuchType'", engine::LogLevel::Warning));
  EXPECT_TRUE(log->Contains("4 parts but only 3 type entries", engine::LogLevel::Error));
}

TEST_F(LuaWindowTest, NoTablesNoHandOver) {
  engine::ScopedLogCapture log;
  // A number in place of a table stops the hand-over at the first request: the window is still
  // renamed, but neither the class lookup nor PreAwake follows.
  bridge.handlers["Utility.GetEmptyTable"] = [](auto) { return engine::Value(3); };
  engine::GameObject* win =
      Make(Template(nlohmann::json::array(), nlohmann::json::array(), nlohmann::json::array()));
  EXPECT_EQ(win->name(), "BagWindow");
  EXPECT_EQ(bridge.CallPaths(), (std::vector<std::string>{"Utility.GetEmptyTable"}));
  EXPECT_TRUE(log->Contains("did not return a table", engine::LogLevel::Error));
}

TEST_F(LuaWindowTest, DestroyingHidesTheWindowAndCallsNoScript) {
  engine::GameObject* win =
      Make(Template(nlohmann::json::array(), nlohmann::json::array(), nlohmann::json::array()));
  auto* window = win->GetComponent<Kelmora::LuaWindow>();
  // Counted after binding, so a difference at the end can only come from the destruction.
  size_t calls = bridge.calls.size();
  bool deactivated = false;
  struct Probe : engine::Component {
    bool* flag = nullptr;
    void OnDisable() override { *flag = true; }
  };
  // The probe is created first and given its flag afterwards; its OnDisable shows that the window
  // object really went inactive.
  win->AddComponent<Probe>()->flag = &deactivated;
  // Only the component is destroyed. Its game object lives on, which is why win can still be read
  // after the step.
  world.Destroy(window);
  world.Step();
  EXPECT_FALSE(win->activeSelf());
  EXPECT_TRUE(deactivated);
  EXPECT_EQ(bridge.calls.size(), calls);
}

TEST_F(LuaWindowTest, TheSampleWindowTemplateBinds) {
  engine::ScopedLogCapture log;
  const char* root = std::getenv("KELMORA_SOURCE_DIR");
  // Must stop the test here, since building a std::string from a null pointer is undefined.
  ASSERT_NE(root, nullptr);
  std::ifstream in(std::string(root) + "/samples/game/ui/SampleWindow.json");
  ASSERT_TRUE(in.good());
  // The template names sprites by asset; binding does not need them loaded.
  engine::SceneData::SetAssetResolver([](const nlohmann::json&) { return engine::Value(); });
  engine::GameObject* win = Make(nlohmann::json::parse(in));
  // The resolver is static and would otherwise stay in place for later tests in the same process.
  engine::SceneData::SetAssetResolver(nullptr);
  EXPECT_EQ(win->name(), "SampleWindow");
  EXPECT_TRUE(win->GetComponent<Kelmora::LuaUIState>()->IsNormal());
  auto& components = FakeScriptBridge::TableOf(PreAwake().args[1]);
  EXPECT_EQ(components.fields.size(), 7u);  // Title, Icon, Item, Body, Button, Label, This
  EXPECT_NE(components.fields.at("Button").AsObject(), nullptr);
  EXPECT_NE(components.fields.at("Item").AsObject(), nullptr);
  EXPECT_EQ(FakeScriptBridge::TableOf(PreAwake().args[2]).items.size(), 1u);
  EXPECT_EQ(log->Entries().size(), 0u);
}

}  // namespace
