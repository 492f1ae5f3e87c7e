/*
 * Runs LuaItems against the recording bridge from creation to destruction. Instantiating the item
 * asks UI.Manager.GetItem for the class, hands class and parts to ItemBase.PreAwake and keeps the
 * table that comes back; destroying it calls that table and then ItemBase.OnFinal. Handlers must
 * be in place before Make, because instantiating already makes the calls.
 */
#include "host/lua_items.h"

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/scene/scene_data.h"
#include "host/fake_script_bridge.h"

namespace {

using testsupport::FakeScriptBridge;
using testsupport::FakeTable;

class LuaItemsTest : public ::testing::Test {
 protected:
  // Declared before bridge and so destroyed after it: an item still alive at the end of a test is
  // torn down when the current bridge is already null.
  engine::World world{std::make_shared<engine::ManualClock>()};
  FakeScriptBridge bridge;
  std::shared_ptr<FakeTable> item_class = FakeScriptBridge::NewTable("CardItem class");
  std::shared_ptr<FakeTable> instance = FakeScriptBridge::NewTable("card");

  void SetUp() override {
    bridge.handlers["UI.Manager.GetItem"] = [this](auto) { return engine::Value(item_class); };
    bridge.handlers["ItemBase.PreAwake"] = [this](auto) { return engine::Value(instance); };
  }
  Kelmora::LuaItems* Make() {
    auto tree = nlohmann::json::parse(R"({ "name": "Item",
      "components": [ { "type": "Kelmora.LuaItems", "fields": {
        "ItemList": [ {"ref": "Item/Name"}, {"ref": "Item/Dot"} ], "TypeList": [ "GameObject", "RedDot" ],
        "ScriptName": "CardItem" } } ],
      "children": [ { "name": "Name" }, { "name": "Dot", "components": [ { "type": "Kelmora.RedDot" } ] } ] })");
    return engine::SceneData::Instantiate(world, tree)->GetComponent<Kelmora::LuaItems>();
  }
};

TEST_F(LuaItemsTest, KeepsTheInstanceThePreAwakeReturns) {
  Kelmora::LuaItems* item = Make();
  // The tree names its root Item; the host renames it to the ScriptName, which is why the paths
  // below start with CardItem.
  EXPECT_EQ(item->gameObject()->name(), "CardItem");
  EXPECT_EQ(item->LuaTable.get(), instance.get());
  // PreAwake must be the last call made. The reference points into calls and holds only until
  // another call is recorded.
  const auto& pre = bridge.calls.back();
  ASSERT_EQ(pre.path, "ItemBase.PreAwake");
  // Item order: components, class, red dots.
  auto& components = FakeScriptBridge::TableOf(pre.args.at(0));
  EXPECT_EQ(components.fields.at("Name").AsObject(), world.FindAny("CardItem/Name"));
  EXPECT_EQ(components.fields.at("This").AsObject(), item->gameObject());
  EXPECT_EQ(&FakeScriptBridge::TableOf(pre.args.at(1)), item_class.get());
  // Only Dot is listed as a RedDot; Name went into the components table.
  EXPECT_EQ(FakeScriptBridge::TableOf(pre.args.at(2)).items.size(), 1u);
}

TEST_F(LuaItemsTest, DestroyCallsOnDestroyThenOnFinalAndReleasesTheInstance) {
  Kelmora::LuaItems* item = Make();
  // Drops the calls made by Make, so the list below holds those of the destruction alone.
  bridge.calls.clear();
  world.Destroy(item->gameObject());
  world.Step();
  EXPECT_EQ(bridge.CallPaths(), (std::vector<std::string>{"card:OnDestroy", "ItemBase.OnFinal"}));
  EXPECT_EQ(&FakeScriptBridge::TableOf(bridge.calls[1].args.at(0)), instance.get());
  // The recorded OnFinal arguments also hold the instance, so they must go before the count can
  // fall to 1. The PreAwake handler captures the fixture, not the table, and adds no reference.
  bridge.calls.clear();
  EXPECT_EQ(instance.use_count(), 1);  // only the test holds it now
}

TEST_F(LuaItemsTest, AnItemWithoutInstanceCallsNothingOnDestroy) {
  bridge.handlers["ItemBase.PreAwake"] = [](auto) { return engine::Value(); };
  Kelmora::LuaItems* item = Make();
  EXPECT_EQ(item->LuaTable, nullptr);
  bridge.calls.clear();
  world.Destroy(item->gameObject());
  world.Step();
  EXPECT_TRUE(bridge.calls.empty());
}

}  // namespace
