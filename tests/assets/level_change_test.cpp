// Scene changes that fail: the scene on screen and its bundles stay, what the failed load opened
// goes, the callback is not called and the scripts get LEVEL_LOAD_FAILED with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bundle_fixture.h"
#include "engine/assets/scene_manager.h"
#include "host/event_manager.h"
#include "host/level_manager.h"
#include "support/recorder.h"

using namespace Kelmora;
using V = std::vector<std::string>;

namespace {

// Two bundled scenes: "Second" (the sample's) and "Beta", whose bundle depends on "art".
struct LevelFixture : testsupport::BundleFixture {
  engine::ScopedLogCapture log;
  // Collects what the event manager dispatches once Listen has run. In each recorded call argument
  // 0 is the event name; for a failed level load, argument 2 is the scene asked for and argument 3
  // the reason.
  std::shared_ptr<testsupport::Recorder> events = std::make_shared<testsupport::Recorder>();

  // Both parameters shape only "Beta". The flag ends its route line, so "0" gives
  // Scenes/Beta|scenes/beta|0, a bundle that only an updated copy can supply. The content has to
  // be written before a start method builds from it.
  LevelFixture(const std::string& beta_flag, const std::string& beta_scene) {
    content.write("bundles.txt",
                  "Prefab/UI/Window|ui/window|1\nPrefab/UI/Item|ui/item|1\nPrefab/Icon/|atlas/hero|1\n"
                  "Sprites/|sprites|1\nScenes/Second|scenes/second|1\nScenes/Beta|scenes/beta|" +
                      beta_flag + "\nArt/|art|1\nText/|text|0\n");
    // The banner of kGoodBeta refers to this sprite, and that reference is what makes scenes/beta
    // depend on "art".
    content.write("Art/Flag.png", testsupport::Png(8, 8, 90));
    content.write("Scenes/Beta.scene.json", beta_scene);
  }
  // After the start, which installs the Lua host's dispatcher.
  void Listen() {
    EventManager::instance().SetDispatcherLookup([this]() -> engine::Callback { return events; });
  }
  // The lookup captures this fixture while the event manager outlives it, so an event sent by a
  // later test would otherwise call into a destroyed object.
  ~LevelFixture() { EventManager::instance().SetDispatcherLookup(nullptr); }

  LevelManager* levels() const { return facade()->GetLevelManager(); }
  // Eight frames have to be enough for success and failure alike, because the callers check the
  // outcome straight afterwards without waiting again.
  void Change(const std::string& scene, const engine::Callback& done) {
    levels()->LoadLevelAsync(scene, done);
    Frames(8);
  }
  // Filters the whole recording, which is not emptied between attempts, so the count adds up: 1
  // after the first failed change, 2 after the retry.
  std::vector<std::vector<engine::Value>> Failures() const {
    std::vector<std::vector<engine::Value>> out;
    for (const auto& call : events->calls)
      if (call[0].AsString() == LevelManager::LEVEL_LOAD_FAILED) out.push_back(call);
    return out;
  }
};

const char* kGoodBeta = R"({"objects": [{"name": "BetaThing", "components": [{"type": "AssetHolder",
                            "fields": {"banner": {"asset": "Art/Flag"}}}]}]})";

// Cuts off the last byte, which leaves a file that exists and opens but is too short. The file
// must not be empty: the size is unsigned, and 0 - 1 would wrap to a huge length.
void Truncate(const std::string& file) {
  auto size = std::filesystem::file_size(file);
  std::filesystem::resize_file(file, size - 1);
}

}  // namespace

// Each case gets a fresh fixture, reaches "Second" with success and then fails twice to leave it.
// The good change first gives the failure something to preserve: an active scene, an open scene
// bundle and a link to "sprites".
TEST(LevelChange, AFailedChangeKeepsTheSceneAndItsBundlesReleasesWhatItOpenedAndTellsTheScripts) {
  struct Case {
    const char* name;
    std::string flag = "1";
    std::string beta = kGoodBeta;
    std::string scene = "Beta";
    // Damages the build after it was made; gives the text the reason must hold.
    std::function<std::string(LevelFixture&)> damage;
  };
  std::vector<Case> cases = {
      {"no such scene", "1", kGoodBeta, "Nowhere",
       [](LevelFixture&) -> std::string {
         return "no open scene bundle, built-in scene or resource has it";
       }},
      {"damaged scene bundle", "1", kGoodBeta, "Beta",
       [](LevelFixture& f) {
         // The package still has an intact scenes/beta. The reason names the damaged copy, so the
         // persistent copy is the one that gets opened when both exist.
         std::string file = f.CopyToPersistent("scenes/beta");
         Truncate(file);
         return "Failed to open bundle '" + file + "': truncated";
       }},
      {"missing flag-0 bundle", "0", kGoodBeta, "Beta",
       [](LevelFixture&) -> std::string { return "no updated copy exists"; }},
      {"missing dependency", "1", kGoodBeta, "Beta",
       [](LevelFixture& f) {
         // The scene bundle itself is whole here, so the load fails only when it turns to what the
         // bundle depends on.
         std::string file = f.package.file("AssetBundles/art");
         std::filesystem::remove(file);
         return "its dependency 'art' (" + file + ") cannot be opened";
       }},
      {"malformed scene data", "1", R"({"objects": [{"name": "BetaThing", "components": [{"type": 5}]}]})",
       "Beta",
       [](LevelFixture& f) {
         // This load gets past opening the bundles and fails on the data inside. The message
         // counts components from 1, so the first array element, whose type is the number 5, is
         // component 1.
         return "Failed to load scene 'Beta' from '" + f.package.file("AssetBundles/scenes/beta") +
                "': object 'BetaThing', component 1: 'type' must be a text";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelFixture f(c.flag, c.beta);
    f.StartWithBundles(false);
    // The damage needs the built files, so it follows the start, and it comes before the searcher
    // is loaded and the bundle manager is initialised so that both work on the damaged build.
    std::string reason = c.damage(f);
    f.bundles()->StartCoroutine(f.bundles()->LoadSearcher());
    f.Frames(2);
    f.bundles()->Init();
    f.Listen();
    auto done = std::make_shared<testsupport::Recorder>();
    // Brings the recorder to one call. A count that is still 1 after the failed attempts then
    // shows that they did not call back.
    f.Change("Second", done);
    ASSERT_EQ(done->calls.size(), 1u);
    ASSERT_TRUE(f.world->Find("Ground"));
    // This raw pointer is used again after the failed change, which works only because the scene's
    // objects are left in place.
    auto* ground = f.world->Find("Ground")->GetComponent<testsupport::AssetHolder>();
    ASSERT_TRUE(ground && ground->banner);

    f.log->Clear();
    f.Change(c.scene, done);
    EXPECT_EQ(done->calls.size(), 1u) << "a failed change does not call back";
    EXPECT_EQ(engine::SceneManager::GetActiveSceneName(*f.world), "Second");
    EXPECT_TRUE(f.world->Find("Ground"));
    EXPECT_FALSE(f.world->FindAny("BetaThing"));
    auto failures = f.Failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0][2].AsString(), c.scene);
    EXPECT_NE(failures[0][3].AsString().find(reason), std::string::npos) << failures[0][3].AsString();
    EXPECT_TRUE(
        f.log->Contains("scene '" + c.scene + "' was not loaded, 'Second' stays", engine::LogLevel::Error));
    // The scene on screen keeps its bundle and links; nothing of the failed load stays open.
    EXPECT_EQ(f.bundles()->scene_bundles().size(), 1u);
    EXPECT_EQ(f.bundles()->scene_bundles().count("Second"), 1u);
    // "sprites" must list the shown scene and nothing else; a second name here would be a link
    // left by the failed load.
    EXPECT_EQ(f.bundles()->open_bundles().at("sprites")->dependents(), V{"scenes/second"});
    EXPECT_FALSE(f.bundles()->open_bundles().count("art"));
    // After the delay a recycle may close bundles that nothing needs, so a link lost by the shown
    // scene would turn up here as an unloaded banner.
    f.PassRecycleDelay();
    f.bundles()->Recycle();
    EXPECT_FALSE(ground->banner->unloaded());

    // A retry fails for the same reason, not because the failed load left its bundle open.
    f.log->Clear();
    f.Change(c.scene, done);
    EXPECT_EQ(f.Failures().size(), 2u);
    EXPECT_FALSE(f.log->Contains("is already open"));
    EXPECT_EQ(done->calls.size(), 1u);
  }
}

TEST(LevelChange, LoadLevelSyncToAMissingSceneKeepsTheSceneAndDoesNotCallBack) {
  LevelFixture f("1", kGoodBeta);
  f.Start();
  f.Listen();
  engine::SceneManager::RegisterBuiltinScene("First", {{"scene", "First"}, {"objects", {{{"name", "Old"}}}}});
  auto done = std::make_shared<testsupport::Recorder>();
  f.levels()->LoadLevelSync("First", done);
  ASSERT_EQ(done->calls.size(), 1u);
  // No frame runs between this call and the checks, so the synchronous path has to report the
  // failure before it returns.
  f.levels()->LoadLevelSync("Nowhere", done);
  EXPECT_EQ(done->calls.size(), 1u);
  EXPECT_EQ(engine::SceneManager::GetActiveSceneName(*f.world), "First");
  EXPECT_TRUE(f.world->Find("Old"));
  auto failures = f.Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0][2].AsString(), "Nowhere");
}
