/*
 * Checks how scene data fills a field that is a list of object references. PartList exposes such a
 * list through reflection, SceneData::Instantiate builds it from JSON, and the tests examine the
 * resulting handles. A reference that cannot be found costs only its own entry, while a list that
 * mixes references with plain values fails the whole call.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"

namespace {

// A component with a list of scene objects, as templates fill it.
class PartList : public engine::Component {
  ENGINE_OBJECT(PartList, engine::Component)

 public:
  std::vector<engine::Handle<engine::GameObject>> Parts;
  static void Reflect(engine::ClassBuilder<PartList>& c) { c.Field("Parts", &PartList::Parts); }
};
ENGINE_DEFINE_TYPE(PartList, "EngineTest.PartList")

TEST(SceneDataRefs, ArraysOfReferencesKeepTheirPositions) {
  engine::ScopedLogCapture log;
  engine::World world{std::make_shared<engine::ManualClock>()};
  PartList::StaticType();
  auto tree = nlohmann::json::parse(R"({
    "name": "Root",
    "components": [ { "type": "EngineTest.PartList",
                      "fields": { "Parts": [ {"ref": "Root/B"}, {"ref": "Root/Missing"}, null, {"ref": "Root"} ] } } ],
    "children": [ { "name": "B" } ] })");
  engine::GameObject* root = engine::SceneData::Instantiate(world, tree);
  auto* list = root->GetComponent<PartList>();
  ASSERT_EQ(list->Parts.size(), 4u);
  // Root's component refers to Root's own child, so the reference can be resolved only once that
  // child exists.
  EXPECT_EQ(list->Parts[0].get(), world.FindAny("Root/B"));
  // The missing object leaves a null handle in its slot instead of being dropped. Otherwise the
  // list would shrink and Root would no longer be at index 3.
  EXPECT_TRUE(list->Parts[1].IsNull());
  EXPECT_TRUE(list->Parts[2].IsNull());
  EXPECT_EQ(list->Parts[3].get(), root);
  EXPECT_TRUE(log->Contains("reference 'Root/Missing'", engine::LogLevel::Warning));
}

TEST(SceneDataRefs, AnArrayMixingReferencesAndPlainValuesIsRefused) {
  engine::World world{std::make_shared<engine::ManualClock>()};
  PartList::StaticType();
  auto tree = nlohmann::json::parse(R"({ "name": "Root",
    "components": [ { "type": "EngineTest.PartList", "fields": { "Parts": [ {"ref": "Root"}, 3 ] } } ] })");
  EXPECT_THROW(engine::SceneData::Instantiate(world, tree), std::runtime_error);
}

}  // namespace
