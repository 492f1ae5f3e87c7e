// The level, display and resource managers, on real scenes, bundles and built-in resources.
#include <gtest/gtest.h>

#include "assets/resource_manager.h"
#include "bundle_fixture.h"
#include "engine/anim/tween.h"
#include "engine/assets/scene_manager.h"
#include "host/display_manager.h"
#include "host/level_manager.h"
#include "support/recorder.h"

using namespace Kelmora;

namespace {

// Stands in for the renderer's camera: the display manager only needs the orthographic size.
class TestCamera : public engine::Component {
  ENGINE_OBJECT(TestCamera, engine::Component)
 public:
  float orthographicSize = 3.74f;
  // The display manager cannot know this test's type, so the reflected field name is what gives it
  // access to the zoom.
  static void Reflect(engine::ClassBuilder<TestCamera>& c) {
    c.Field("orthographicSize", &TestCamera::orthographicSize);
  }
};
ENGINE_DEFINE_TYPE(TestCamera, "TestCamera")

class CamShake : public engine::Component {
  ENGINE_OBJECT(CamShake, engine::Component)
 public:
  std::vector<std::string> calls;
  // The two shakes are reached by their registered names as well; each one notes that it ran, so
  // the test can check which was called and in what order.
  static void Reflect(engine::ClassBuilder<CamShake>& c) {
    c.MethodFn("MegaShake", [](CamShake& s) { s.calls.push_back("mega"); });
    c.MethodFn("LittleShake", [](CamShake& s) { s.calls.push_back("little"); });
  }
};
ENGINE_DEFINE_TYPE(CamShake, "CamShake")

struct ManagersTest : ::testing::Test, testsupport::BundleFixture {
  engine::ScopedLogCapture log;
  testsupport::TempDir resources;
  // The root is set for the whole process. The folder member already exists when this body runs,
  // and the destructor changes the root again before that folder is destroyed.
  ManagersTest() { engine::Resources::SetRoot(resources.str()); }
  ~ManagersTest() override { engine::Resources::SetRoot(""); }
  LevelManager* levels() const { return facade()->GetLevelManager(); }
  ResourceManager* res() const { return facade()->GetResourceManager(); }
  DisplayManager* display() const { return facade()->GetDisplayManager(); }
};

}  // namespace

TEST_F(ManagersTest, LoadLevelAsyncGoesThroughTheSceneBundleAndUnloadsThePreviousOne) {
  StartWithBundles();
  engine::SceneManager::RegisterBuiltinScene("First", {{"scene", "First"}, {"objects", {{{"name", "Old"}}}}});
  auto done = std::make_shared<testsupport::Recorder>();
  // The synchronous load calls back before it returns, so the count is checked without running a
  // frame.
  levels()->LoadLevelSync("First", done);
  EXPECT_EQ(done->calls.size(), 1u);
  EXPECT_EQ(engine::SceneManager::GetActiveSceneName(*world), "First");
  EXPECT_TRUE(world->Find("Old"));

  levels()->LoadLevelAsync("Second", done);
  // Waits for the second callback for at most 10 frames. If it never comes, the assertion below
  // fails instead of the test hanging.
  for (int i = 0; i < 10 && done->calls.size() < 2; ++i) Frames(1);
  ASSERT_EQ(done->calls.size(), 2u);
  EXPECT_EQ(engine::SceneManager::GetActiveSceneName(*world), "Second");
  EXPECT_FALSE(world->Find("Old"));
  EXPECT_TRUE(world->Find("Facade"));  // survives scene loads
  engine::GameObject* cam = world->Find("Camera");
  ASSERT_TRUE(cam);
  EXPECT_EQ(cam->transform()->position().z, -10.0f);
  auto* ground = world->Find("Ground")->GetComponent<testsupport::AssetHolder>();
  // A banner that is set shows that the scene's asset reference was resolved through the bundles
  // and not left empty.
  ASSERT_TRUE(ground && ground->banner);
  EXPECT_EQ(ground->banner->name(), "Banner");
  EXPECT_EQ(bundles()->scene_bundles().count("Second"), 1u);

  // To the active scene: called back at once, nothing loaded.
  levels()->LoadLevelAsync("Second", done);
  EXPECT_EQ(done->calls.size(), 3u);
  // "First" is built in and needs no bundle, so once it is active no scene bundle may stay open
  // and the last record is the unloading of "Second".
  levels()->LoadLevelAsync("First", done);
  for (int i = 0; i < 10 && done->calls.size() < 4; ++i) Frames(1);
  EXPECT_TRUE(bundles()->scene_bundles().empty());
  EXPECT_EQ(bundles()->scene_records().back(), "Unload Second | 1>");
}

TEST_F(ManagersTest, CamMoveToWithDurationZeroZoomsAtOnceAndStillTweensOverATenthOfASecond) {
  Start();
  engine::GameObject* rig = world->CreateGameObject("Rig");
  CamShake::StaticType();  // known by name, as a registered type is
  auto* shake = rig->AddComponent<CamShake>();
  // The camera is a child of the rig, and the rig stays at the origin, so world and local
  // positions of the camera are the same numbers in this test.
  engine::GameObject* cam = world->CreateGameObject("Camera", rig->transform());
  cam->transform()->set_position({0, 0, -10});
  auto* camera = cam->AddComponent<TestCamera>();
  auto done = std::make_shared<testsupport::Recorder>();
  display()->CamMoveTo(0, {2, 4}, 2, done);
  // The scale argument multiplies DisplayManager::origin, so 2 gives twice that size. No frame has
  // run yet: the zoom is written within the call.
  EXPECT_FLOAT_EQ(camera->orthographicSize, 2 * DisplayManager::origin);
  Frames(2, 0.03);  // start, then 0.03 s
  // Only 0.03 of the 0.1 seconds have passed, so x lies strictly between 0 and 2. The target has
  // no depth, and the camera must keep its own z of -10.
  engine::Vector3 p = cam->transform()->position();
  EXPECT_GT(p.x, 0);
  EXPECT_LT(p.x, 2);
  EXPECT_EQ(p.z, -10);
  EXPECT_TRUE(done->calls.empty());
  // Four more frames bring the time to 0.15 seconds, past the end of the move. The position must
  // then equal the target exactly, and the callback must have come once.
  Frames(4, 0.03);
  EXPECT_EQ(cam->transform()->position(), (engine::Vector3{2, 4, -10}));
  EXPECT_EQ(done->calls.size(), 1u);

  // With a duration: linear zoom one step per frame, the last step exactly on the target.
  display()->CamMoveTo(0.1f, {0, 0}, 1, nullptr);
  Frames(1, 0.05);
  EXPECT_FLOAT_EQ(camera->orthographicSize, 1.5f * DisplayManager::origin);
  Frames(2, 0.05);
  EXPECT_FLOAT_EQ(camera->orthographicSize, DisplayManager::origin);

  display()->MegaCamShake();
  display()->LittleCamShake();
  EXPECT_EQ(shake->calls, (std::vector<std::string>{"mega", "little"}));
}

TEST(Tween, DefaultEasingIsOutQuad) {
  EXPECT_EQ(engine::kDefaultEase, engine::Ease::OutQuad);
  // OutQuad is 1 - (1 - t)^2, so 0.5 gives 1 - 0.25 = 0.75. Times past the end are clamped:
  // without that, 2 would give 1 - 1 = 0 and throw the value back to its start.
  EXPECT_FLOAT_EQ(engine::Evaluate(engine::Ease::OutQuad, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(engine::Evaluate(engine::Ease::OutQuad, 2), 1);
  EXPECT_FLOAT_EQ(engine::Evaluate(engine::Ease::Linear, 0.25f), 0.25f);
}

TEST_F(ManagersTest, ResourceManagerCachesByPathAndSharesAsyncLoads) {
  resources.write("UI/Panel.json", R"({"name": "Panel", "components": [{"type": "AssetHolder", "fields": {
                     "banner": {"asset": "Art/banner"}}}]})");
  resources.write("Art/banner.png", testsupport::Png(4, 2));
  resources.write("Text/hello.txt", "hi");
  Start();
  auto first = std::make_shared<testsupport::Recorder>(), second = std::make_shared<testsupport::Recorder>();
  res()->LoadAsync("UI/Panel", first);
  // The second request arrives while the first is still waiting. It joins that queue entry, so one
  // load serves both callbacks and hands them the same object.
  res()->LoadAsync("UI/Panel", second);
  EXPECT_EQ(res()->AsyncLoadingQueue.size(), 1u);
  Frames(2);
  ASSERT_EQ(first->calls.size(), 1u);
  ASSERT_EQ(second->calls.size(), 1u);
  engine::Object* tpl = first->calls[0][0].AsObject();
  EXPECT_TRUE(engine::Cast<engine::Template>(tpl));  // the resource itself, not an instance
  EXPECT_EQ(second->calls[0][0].AsObject(), tpl);
  EXPECT_TRUE(res()->AsyncLoadingQueue.empty());
  auto third = std::make_shared<testsupport::Recorder>();
  res()->LoadAsync("UI/Panel", third);
  EXPECT_EQ(third->calls.size(), 1u);  // cached: within the call

  // Unlike the asynchronous load, which hands out the template, LoadSync returns a new game object
  // made from it. The width of 4 comes from the 4 by 2 image behind the banner.
  engine::GameObject* panel = res()->LoadSync("UI/Panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->GetComponent<testsupport::AssetHolder>()->banner->texture->width(), 4);
  res()->UnLoad(panel);  // an instance: not known
  // Unloading works on the resource object itself. Handing in an instance leaves the cached
  // template and its path entry as they were.
  EXPECT_EQ(res()->LoadPaths.size(), 1u);

  auto sprite = res()->LoadSprite("Art/banner");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(res()->LoadSprite("UI/Panel"), nullptr);  // cached, not a sprite
  // Unloading also drops the cache entry, so the next load makes a new object. The test still
  // holds the old sprite, so the new one cannot land on the same address and the comparison below
  // means something.
  res()->UnLoad(sprite.get());
  EXPECT_TRUE(sprite->unloaded());
  auto again = res()->LoadSprite("Art/banner");
  ASSERT_TRUE(again);
  EXPECT_NE(again, sprite);
  EXPECT_EQ(res()->LoadText("Text/hello"), "hi");

  // The same message is logged at two levels: an error when LoadSync fails, a warning when
  // LoadSprite does. Both return null.
  EXPECT_EQ(res()->LoadSync("Nope"), nullptr);
  EXPECT_TRUE(log->Contains("Cannot Load Nope: not found", engine::LogLevel::Error));
  EXPECT_EQ(res()->LoadSprite("Nope"), nullptr);
  EXPECT_TRUE(log->Contains("Cannot Load Nope: not found", engine::LogLevel::Warning));
  // A path that leads out of the resource folder is refused with an error of its own, not reported
  // as not found.
  EXPECT_EQ(res()->LoadSync("../escape"), nullptr);
  EXPECT_TRUE(log->Contains("stays in its folder", engine::LogLevel::Error));
  // A failed load leaves no path entry behind, so a failure is not cached as if it were a
  // resource.
  EXPECT_FALSE(res()->LoadPaths.count("Nope"));
}

// A callback that asks for the path it was called for again joins the request being served: it is
// served on the next pass (the list it joined is not the one being walked).
TEST_F(ManagersTest, ResourceManagerServesALoadAskedForFromItsOwnCallbackOnTheNextPass) {
  resources.write("UI/Panel.json", R"({"name": "Panel"})");
  Start();
  auto again = std::make_shared<testsupport::Recorder>();
  std::shared_ptr<testsupport::Recorder> first;
  // The recorder runs this function when it is called. The eight requests are thus made while the
  // manager is still walking the callbacks of the same path.
  first = std::make_shared<testsupport::Recorder>([&] {
    for (int i = 0; i < 8; ++i) res()->LoadAsync("UI/Panel", again);  // enough to move a vector
  });
  res()->LoadAsync("UI/Panel", first);
  for (int i = 0; i < 5 && first->calls.empty(); ++i) Frames(1);
  ASSERT_EQ(first->calls.size(), 1u);
  // The nested requests were not served in the same pass. They wait together in one new queue
  // entry, which the next frame empties.
  EXPECT_TRUE(again->calls.empty());
  ASSERT_EQ(res()->AsyncLoadingQueue.size(), 1u);
  Frames(1);
  ASSERT_EQ(again->calls.size(), 8u);
  for (const auto& call : again->calls) EXPECT_EQ(call[0].AsObject(), first->calls[0][0].AsObject());
  // The first callback must not be called again along with the requests it made; that would start
  // another eight each pass.
  EXPECT_EQ(first->calls.size(), 1u);
  EXPECT_TRUE(res()->AsyncLoadingQueue.empty());
}

TEST_F(ManagersTest, LoadedAssetsAreListedWithTheirHoldersAndUnusedOnesUnloaded) {
  StartWithBundles();
  engine::GameObject* w = assets()->LoadSync("Prefab/UI/Window");
  ASSERT_TRUE(w);
  auto find = [](const std::string& name, const std::string& kind) -> const engine::LoadedAssetInfo* {
    // The list is static so that the returned pointer outlives the call, but each call to find
    // replaces it. A result may be used only until the next find, which is why the sprite's fields
    // are checked before the template is looked up.
    static std::vector<engine::LoadedAssetInfo> all;
    all = engine::Assets::Loaded();
    for (const auto& a : all)
      if (a.name == name && a.kind == kind) return &a;
    return nullptr;
  };
  const auto* sprite = find("hero_002", "sprite");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->source, "bundle atlas/hero");
  EXPECT_GE(sprite->holders, 2);  // the template's reference and the instance's field
  ASSERT_TRUE(find("Window", "template"));
  EXPECT_EQ(find("Window", "template")->holders, 1);  // its tracker
  world->Destroy(w);
  Frames(1);
  engine::Assets::UnloadUnusedAssets();
  EXPECT_TRUE(find("Window", "template"));  // the tracker still holds it until a clean pass
  // Dropping the tracker releases the template, and with it the template's reference to the
  // sprite. The instance that also held the sprite is already destroyed, so both must be gone.
  assets()->Recycle();
  EXPECT_FALSE(find("Window", "template"));
  EXPECT_FALSE(find("hero_002", "sprite"));
}
