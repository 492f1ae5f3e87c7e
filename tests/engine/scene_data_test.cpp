/*
 * Builds worlds from JSON scenes and templates and checks both the result and the errors.
 * LoadScene replaces the current scene, while Instantiate adds one object tree to a world; both
 * are run on good data and on malformed or too deeply nested data. Probe copies its fields in
 * Awake, which makes the order of building visible afterwards. Failures must name the faulty entry
 * and leave nothing half built, so those tests search the world after catching the exception.
 */
#include "engine/scene/scene_data.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace {

// Records what it saw when it woke, to show fields are set before Awake.
class Probe : public engine::Component {
  ENGINE_OBJECT(Probe, engine::Component)

 public:
  int Value = 0;
  engine::Handle<engine::GameObject> Target;
  // Starts at -1, which neither the default 0 nor the scene's 5 can produce, so a skipped Awake
  // shows up as well.
  int seen_at_awake = -1;
  bool target_at_awake = false;
  void Awake() override {
    seen_at_awake = Value;
    target_at_awake = static_cast<bool>(Target);
  }
  static void Reflect(engine::ClassBuilder<Probe>& c) {
    c.Field("Value", &Probe::Value);
    // Reflection sees a plain GameObject pointer here, while the component itself stores a Handle.
    c.Property(
        "Target", [](Probe& p) { return p.Target.get(); },
        [](Probe& p, engine::GameObject* g) { p.Target = g; });
  }
};
ENGINE_DEFINE_TYPE(Probe, "test.Probe")

const char* kScene = R"({
  "scene": "Demo",
  "objects": [
    { "name": "Root", "position": [1, 2, 3], "children": [ { "name": "Leaf", "active": false } ] },
    { "name": "Holder", "components": [ { "type": "test.Probe",
        "fields": { "Value": 5, "Target": { "ref": "Root/Leaf" } } } ] }
  ]
})";

}  // namespace

// The reference points from Holder to an object in another tree of the same scene. Both snapshots
// taken in Awake must already be filled, so the loader has to create the objects and apply fields
// and references before it wakes anything.
TEST(SceneData, BuildsTheTreeSetsFieldsAndReferencesBeforeAwake) {
  Probe::StaticType();
  engine::World world(std::make_shared<engine::ManualClock>());
  engine::SceneData::LoadScene(world, nlohmann::json::parse(kScene));
  EXPECT_EQ(world.scene_name(), "Demo");
  auto* probe = world.Find("Holder")->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->seen_at_awake, 5);
  EXPECT_TRUE(probe->target_at_awake);
  EXPECT_EQ(probe->Target->name(), "Leaf");
  // Leaf is inactive in the data, which must not keep a reference from finding it.
  EXPECT_FALSE(probe->Target->activeInHierarchy());
  EXPECT_EQ(world.Find("Root")->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
}

// Keeper carries the survive flag and stays, Temp does not and is removed, and New comes from the
// loaded data.
TEST(SceneData, LoadingASceneKeepsOnlyObjectsMarkedToSurvive) {
  engine::World world(std::make_shared<engine::ManualClock>());
  world.CreateGameObject("Keeper")->set_dont_destroy_on_load(true);
  world.CreateGameObject("Temp");
  engine::SceneData::LoadScene(world,
                               nlohmann::json::parse(R"({"scene":"Next","objects":[{"name":"New"}]})"));
  EXPECT_NE(world.Find("Keeper"), nullptr);
  EXPECT_EQ(world.Find("Temp"), nullptr);
  EXPECT_NE(world.Find("New"), nullptr);
}

// Two kinds of trouble are told apart. A position with one number instead of three stops the load
// with an error naming scene and object, while an unknown component type is logged as an error and
// its object is still created.
TEST(SceneData, MalformedDataIsAClearErrorAndUnknownTypesAreLogged) {
  engine::World world(std::make_shared<engine::ManualClock>());
  try {
    engine::SceneData::LoadScene(
        world, nlohmann::json::parse(R"({"scene":"Bad","objects":[{"name":"A","position":[1]}]})"));
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("scene 'Bad'"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("'A'"), std::string::npos);
  }
  engine::ScopedLogCapture capture;
  engine::SceneData::LoadScene(
      world, nlohmann::json::parse(
                 R"({"scene":"S","objects":[{"name":"A","components":[{"type":"NoSuchType"}]}]})"));
  EXPECT_TRUE(capture->Contains("NoSuchType", engine::LogLevel::Error));
  EXPECT_NE(world.Find("A"), nullptr);
}

// A value of the wrong JSON type is an error naming the scene's file and the entry, and a scene
// that fails leaves the current one as it was.
TEST(SceneData, TypeErrorsNameTheFileAndTheEntryAndKeepTheCurrentScene) {
  // expected is a fragment of the message, not all of it. Components are counted from 1 in these
  // texts, so the first entry is "component 1", and nested objects appear by path, as in 'A/B'.
  struct Case {
    const char* data;
    const char* expected;
  } cases[] = {
      {R"({"scene": 5, "objects": []})", "the scene's 'scene' must be a text, not number 5"},
      {R"({"scene": "S", "objects": [{"name": "A", "components": [{"type": 5}]}]})",
       "object 'A', component 1: 'type' must be a text, not number 5"},
      {R"({"scene": "S", "objects": [{"name": "A", "children": [{"name": "B"}, {"name": 7}]}]})",
       "object 'A': a child's 'name' must be a text, not number 7"},
      {R"({"scene": "S", "objects": [{"name": "A", "children": [{"name": "B", "active": "yes"}]}]})",
       "object 'A/B': [json.exception.type_error"},
      {R"({"scene": "S", "objects": [{"name": "A", "components": [{"type": "test.Probe", "enabled": 1}]}]})",
       "object 'A': [json.exception.type_error"},
      {R"({"scene": "S", "objects": [{"name": "A", "children": 5}]})",
       "object 'A': 'children' must be an array"},
      {R"({"scene": "S", "objects": [{"name": "A", "components": {"type": "x"}}]})",
       "object 'A': 'components' must be an array"},
      {R"({"scene": "S", "objects": [{"name": "A"}, 3]})", "an object entry is not a JSON object"},
  };
  Probe::StaticType();
  for (const auto& c : cases) {
    // Each case starts from a fresh world with the scene "Old" loaded, so that the checks after
    // the failure can tell whether the old scene was touched.
    engine::World world(std::make_shared<engine::ManualClock>());
    engine::SceneData::LoadScene(world,
                                 nlohmann::json::parse(R"({"scene": "Old", "objects": [{"name": "Kept"}]})"));
    try {
      // The last argument is the source name, which the error must repeat after "from".
      engine::SceneData::LoadScene(world, nlohmann::json::parse(c.data), nullptr, "AssetBundles/scenes/s");
      ADD_FAILURE() << c.data << ": expected an error";
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("from 'AssetBundles/scenes/s'"), std::string::npos) << what;
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
    EXPECT_EQ(world.scene_name(), "Old") << c.data;
    EXPECT_NE(world.Find("Kept"), nullptr) << c.data;
    EXPECT_EQ(world.FindAny("A"), nullptr) << c.data << ": nothing of the failed scene is left";
    // A template says the same of its entries.
    if (std::string_view(c.expected).starts_with("object 'A'")) {
      // Two cases do not get here: the one with a numeric scene name has no objects at all, and in
      // the one with the stray 3 the first object is valid and would load.
      try {
        engine::SceneData::Instantiate(world, nlohmann::json::parse(c.data)["objects"][0]);
        ADD_FAILURE() << c.data << ": expected an error";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      }
    }
  }
}

namespace {

// An object with `levels` objects nested through "children", the innermost named "Deepest".
nlohmann::json NestedObjects(int levels) {
  nlohmann::json inner = {{"name", "Deepest"}};
  // Builds from the inside out: each pass wraps the tree so far in a new parent, ending with L1 as
  // the root. With levels = 3 the result is L1, L2, Deepest. Moving inner avoids copying the whole
  // tree on each pass.
  for (int i = levels - 1; i > 0; --i)
    inner = {{"name", "L" + std::to_string(i)}, {"children", {std::move(inner)}}};
  return inner;
}

// A field value with `levels` arrays nested in each other.
nlohmann::json NestedArrays(int levels) {
  nlohmann::json v = 1;
  // array() is spelled out because a brace list with a single element may otherwise be taken as a
  // copy of that element. With levels = 2 the result is [[1]].
  for (int i = 0; i < levels; ++i) v = nlohmann::json::array({std::move(v)});
  return v;
}

}  // namespace

// Scene and template data come from downloaded bundles: data nested beyond the limit is refused
// with an error naming where (no crash, however deep); data at the limit loads.
TEST(SceneData, DataNestedBeyondTheLimitIsRefusedNamingThePath) {
  Probe::StaticType();
  const int limit = engine::SceneData::kMaxDepth;
  engine::ScopedLogCapture log;
  // The expected texts contain 256 literally, so they have to change together with kMaxDepth. The
  // error comes at level 257, the first one past the limit, and its path is shortened in the
  // middle to stay readable for very deep data.
  struct Case {
    const char* name;
    nlohmann::json object;
    const char* expected;
  } cases[] = {
      {"children", NestedObjects(10600), "object 'L1/L2/L3/.../L256/L257 (level 257)' nests deeper than 256"},
      {"field value",
       {{"name", "Holder"},
        {"components", {{{"type", "test.Probe"}, {"fields", {{"Value", NestedArrays(50000)}}}}}}},
       "object 'Holder', field 'test.Probe.Value': the value nests deeper than 256 levels"},
  };
  for (const auto& c : cases) {
    engine::World world(std::make_shared<engine::ManualClock>());
    try {
      engine::SceneData::Instantiate(world, c.object);
      ADD_FAILURE() << c.name << ": expected an error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    world.Step(*std::make_shared<engine::ManualClock>(), 0.1);
    EXPECT_EQ(world.FindAny("L1"), nullptr) << c.name << ": nothing of it is left";
    EXPECT_EQ(world.FindAny("Holder"), nullptr) << c.name << ": nothing of it is left";
  }
  engine::World world(std::make_shared<engine::ManualClock>());
  // Exactly at the limit: L1 to L255 plus Deepest make 256 levels.
  engine::GameObject* root = engine::SceneData::Instantiate(world, NestedObjects(limit));
  ASSERT_NE(root, nullptr);
  EXPECT_NE(world.FindAny("Deepest"), nullptr);
  // One array fewer than the limit, with the number 1 at the centre. The size of 1 is that of the
  // outermost array, which holds the next one.
  EXPECT_EQ(engine::SceneData::ToValue(NestedArrays(limit - 1)).AsArray().size(), 1u);
}

// Applies one set of rectangle values twice, once from a template and once through the setters,
// and expects the same rectangle. An offset is turned into size and position using the anchors and
// pivot of that moment, so applying the JSON keys alphabetically would give a different result.
TEST(SceneData, RectangleFieldsApplyInTheOrderTheClassDeclaresThem) {
  // Keys in alphabetical order put the offsets before the pivot they are measured with.
  const char* kTemplate = R"({ "name": "Panel", "components": [
      { "type": "engine.RectTransform", "fields": { "sizeDelta": { "x": 200, "y": 100 } } } ],
    "children": [ { "name": "Fill", "components": [ { "type": "engine.RectTransform", "fields": {
      "anchorMax": { "x": 1, "y": 1 }, "anchorMin": { "x": 0, "y": 0 }, "offsetMax": { "x": -10, "y": -20 }, "offsetMin": { "x": 10, "y": 5 },
      "pivot": { "x": 0, "y": 0 } } } ] } ] })";
  engine::World world(std::make_shared<engine::ManualClock>());
  engine::GameObject* panel = engine::SceneData::Instantiate(world, nlohmann::json::parse(kTemplate));
  ASSERT_NE(panel, nullptr);
  auto* fill = panel->transform()->Find("Fill")->gameObject()->GetComponent<engine::RectTransform>();
  ASSERT_NE(fill, nullptr);
  // The same values set in their natural order.
  auto* lua_like =
      world.CreateGameObject("LuaLike", panel->transform())->AddComponent<engine::RectTransform>();
  // Anchors and pivot come first, because the offsets set after them are measured against both.
  lua_like->set_anchorMin({0, 0});
  lua_like->set_anchorMax({1, 1});
  lua_like->set_pivot({0, 0});
  lua_like->set_offsetMin({10, 5});
  lua_like->set_offsetMax({-10, -20});
  for (auto* rt : {fill, lua_like}) {
    SCOPED_TRACE(rt->gameObject()->name());
    EXPECT_EQ(rt->offsetMin(), (engine::Vector2{10, 5}));
    EXPECT_EQ(rt->offsetMax(), (engine::Vector2{-10, -20}));
    // The anchors stretch Fill over its 200 x 100 parent, so the offsets alone decide the size:
    // 200 - 10 - 10 = 180 wide and 100 - 5 - 20 = 75 high.
    EXPECT_EQ(rt->rect().width, 180);
    EXPECT_EQ(rt->rect().height, 75);
    EXPECT_EQ(rt->transform()->localPosition().x, -90);  // the pivot at the lower-left corner, 10 in
    // Positions count from the parent's centre: its lower edge is at -50, and the offset of 5
    // lifts the pivot to -45. In x, -100 + 10 gives -90.
    EXPECT_EQ(rt->transform()->localPosition().y, -45);
  }
}
