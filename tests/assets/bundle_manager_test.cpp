/*
 * Checks how bundles are found, opened with their dependencies, linked and closed again. Opening a
 * bundle records it as a dependent on those opened for it; a bundle stays while a dependent, a
 * tracker or a loaded scene holds it, and Recycle closes the rest once the delay after Init is
 * over. The tests therefore load first, pass the delay, and then compare the sorted list of open
 * bundles before and after a holder goes. Others damage or remove files on disk to check that a
 * failed load leaves nothing half open.
 */
#include "assets/bundle_manager.h"

#include <gtest/gtest.h>

#include "bundle_fixture.h"
#include "support/recorder.h"

using namespace Kelmora;
using V = std::vector<std::string>;

namespace {
struct BundleManagerTest : ::testing::Test, testsupport::BundleFixture {
  engine::ScopedLogCapture log;
};
}  // namespace

TEST_F(BundleManagerTest, LoadSyncOpensTheBundleWithAllItsDependenciesAndLinksThem) {
  StartWithBundles();
  EXPECT_EQ(bundles()->routes().size(), 6u);
  ASSERT_TRUE(bundles()->manifest());
  auto item = bundles()->LoadSync("Prefab/UI/Item");
  ASSERT_TRUE(item);
  EXPECT_EQ(OpenBundles(), (V{"atlas/hero", "sprites", "ui/item", "ui/window"}));
  // The links are flat: all three name ui/item, even the two that ui/window needs as well, because
  // ui/item was the bundle asked for.
  for (const char* dep : {"atlas/hero", "sprites", "ui/window"})
    EXPECT_EQ(bundles()->open_bundles().at(dep)->dependents(), V{"ui/item"}) << dep;
  EXPECT_TRUE(item->dependents().empty());
  EXPECT_EQ(item->path(), package.file("AssetBundles/ui/item"));
  // Open: the same container, dependencies not revisited.
  EXPECT_EQ(bundles()->LoadSync("Prefab/UI/Item"), item);
  // An unknown route is an error in the log and a null result, with nothing opened.
  EXPECT_EQ(bundles()->LoadSync("Prefab/UI/Nope"), nullptr);
  EXPECT_TRUE(log->Contains("<color=red>AssetBundle Route Not Found: Prefab/UI/Nope</color>",
                            engine::LogLevel::Error));
}

TEST_F(BundleManagerTest, ASharedDependencySurvivesARecycleUntilItsLastDependentGoes) {
  StartWithBundles();
  // Opened first, so that its own links to atlas/hero and sprites exist before ui/item adds more.
  // These two then have two dependents each.
  auto window = bundles()->LoadSync("Prefab/UI/Window");
  auto item = bundles()->LoadSync("Prefab/UI/Item");
  // A tracker keeps ui/item; ui/window and its dependencies are held by ref links only.
  auto tracker = std::make_shared<AssetTracker>("Prefab/UI/Item", item->Load("Prefab/UI/Item"));
  item->AddLinkedAsset(tracker);
  PassRecycleDelay();
  bundles()->Recycle();
  EXPECT_EQ(OpenBundles(), (V{"atlas/hero", "sprites", "ui/item", "ui/window"}));
  tracker->MarkAsTrashed();
  bundles()->Recycle();
  // ui/item went first; its dependencies lost their last link in the same pass.
  EXPECT_TRUE(OpenBundles().empty());
  // Asks the engine as well as the manager: the bundles must be closed, not merely dropped from
  // the manager's list.
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// The reverse order of the test above. Opening ui/item first means the shared bundles are linked
// to ui/item alone, and asking for ui/window later finds it open.
TEST_F(BundleManagerTest, ABundleOpenedAsADependencyKeepsItsOwnDependenciesWhenTheFirstDependentGoes) {
  StartWithBundles();
  auto item = bundles()->LoadSync("Prefab/UI/Item");
  auto window = bundles()->LoadSync("Prefab/UI/Window");  // already open: no links of its own
  auto tracker = std::make_shared<AssetTracker>("Prefab/UI/Window", window->Load("Prefab/UI/Window"));
  window->AddLinkedAsset(tracker);
  PassRecycleDelay();
  bundles()->Recycle();
  // Only ui/item went. Had its links been the sole thing counted, atlas/hero and sprites would
  // have gone with it and left ui/window without its sprites.
  EXPECT_EQ(OpenBundles(), (V{"atlas/hero", "sprites", "ui/window"}));
  tracker->MarkAsTrashed();
  bundles()->Recycle();
  EXPECT_TRUE(OpenBundles().empty());
}

TEST_F(BundleManagerTest, NothingIsRecycledInTheFirstTwentyMinutesAfterInit) {
  StartWithBundles();
  bundles()->LoadSync("Sprites/Banner");
  // Stops one short of the delay, then goes 2 further to stand one past it, so the same call is
  // tried on both sides of the limit.
  clock->Advance(BundleManager::RECYCLE_TIME - 1);
  bundles()->Recycle();
  EXPECT_EQ(OpenBundles(), V{"sprites"});
  clock->Advance(2);
  bundles()->Recycle();
  EXPECT_TRUE(OpenBundles().empty());
}

TEST_F(BundleManagerTest, AMissingBundleWithFlagZeroCannotBeOpenedButItsUpdatedCopyCan) {
  StartWithBundles();
  // "text" has flag 0: the packaged file is not used even though the builder wrote it.
  EXPECT_EQ(bundles()->LoadSync("Text/intro"), nullptr);
  EXPECT_TRUE(log->Contains("AssetBundle Not Exist text", engine::LogLevel::Error));
  EXPECT_TRUE(OpenBundles().empty());
  std::string updated = CopyToPersistent("text");
  // The copy in the persistent directory wins over the package. The next line shows the fallback
  // for a bundle that has no such copy.
  EXPECT_EQ(BundleManager::GetBundlePath("text"), updated);
  EXPECT_EQ(BundleManager::GetBundlePath("sprites"), package.file("AssetBundles/sprites"));
  auto c = bundles()->LoadSync("Text/intro");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->path(), updated);
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(c->Load("Text/intro"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "hello from a bundle\n");
}

TEST_F(BundleManagerTest, ADamagedBundleIsReportedAndYieldsNothing) {
  StartWithBundles();
  for (bool truncate : {true, false}) {
    // Each round starts from a fresh copy that overwrites the last one, so the second kind of
    // damage is not mixed with the first. The persistent copy is also the one that gets opened.
    std::string file = CopyToPersistent("sprites");
    std::string bytes;
    {
      // The inner scope closes the reading stream before the file is written again.
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (truncate)
      bytes.resize(bytes.size() - 1);
    else
      bytes[bytes.size() - 3] ^= 1;  // inside the last payload
    // The temporary stream closes at the end of this statement, so all bytes are on disk before
    // the load below.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    log->Clear();
    auto c = bundles()->LoadSync("Sprites/Banner");
    if (truncate) {
      EXPECT_EQ(c, nullptr);
      EXPECT_TRUE(log->Contains("Failed to open bundle '" + file + "': truncated", engine::LogLevel::Error));
    } else {
      // The index is intact: the bundle opens, and the one damaged asset is refused.
      ASSERT_TRUE(c);
      EXPECT_LT(c->bundle()->LoadAllAssets().size(), 2u);
      EXPECT_TRUE(log->Contains("damaged (hash mismatch)", engine::LogLevel::Error));
      c->Dispose(true);
    }
  }
}

// A bundle is opened whole or not at all: a missing dependency or a missing index would give
// templates with holes (null sprites, references to bundles that are not open).
TEST_F(BundleManagerTest, ALoadWhoseDependenciesCannotBeOpenedFailsWholeNamingTheDependencyAndItsFile) {
  // The two cases remove a dependency and the bundle index itself. The second text stops in the
  // middle of the message, as Contains looks for a part of it.
  struct Case {
    const char* removed;  // under the package's "AssetBundles/"
    std::string expected;
  } cases[] = {
      {"sprites", "Failed to open bundle 'ui/window' (" + package.file("AssetBundles/ui/window") +
                      "): its dependency 'sprites' (" + package.file("AssetBundles/sprites") +
                      ") cannot be opened"},
      {"AssetBundles",
       "Failed to open bundle 'ui/window' (" + package.file("AssetBundles/ui/window") +
           "): its dependencies are unknown: the bundle index cannot be opened (Failed to open "
           "bundle '" +
           package.file("AssetBundles/AssetBundles") + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    // The route table is not loaded yet, so that the file can be removed before the manager reads
    // anything from the package.
    StartWithBundles(false);
    std::filesystem::remove(package.file(std::string("AssetBundles/") + c.removed));
    bundles()->StartCoroutine(bundles()->LoadSearcher());
    Frames(2);
    bundles()->Init();
    log->Clear();
    EXPECT_EQ(bundles()->LoadSync("Prefab/UI/Window"), nullptr);
    EXPECT_TRUE(log->Contains(c.expected, engine::LogLevel::Error));
    EXPECT_TRUE(OpenBundles().empty());
    // A dependency that could be opened before the failure must have been closed again.
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    // Through the asset manager: no instance with holes, nothing tracked.
    EXPECT_EQ(assets()->LoadSync("Prefab/UI/Window"), nullptr);
    EXPECT_TRUE(assets()->AssetCache.empty());
    // What does not depend on the missing bundle still opens when the index is there.
    if (std::string(c.removed) == "sprites") {
      // The hero atlas does not need sprites, so one missing bundle does not block the others.
      EXPECT_TRUE(bundles()->LoadSync("Prefab/Icon/Hero_Icon"));
    }
    // Ends this round's world before the next one starts another client.
    world.reset();
  }
}

TEST_F(BundleManagerTest, ARecycleAskedForDuringALoadRunsOnTheFirstFrameAfterIt) {
  StartWithBundles();
  bundles()->LoadSync("Text/intro");     // flag 0: not opened
  // This bundle is the probe: no tracker or dependent holds it, so it disappears as soon as a
  // recycle really runs.
  bundles()->LoadSync("Scenes/Second");  // a bundle nothing holds
  PassRecycleDelay();
  auto cb = std::make_shared<testsupport::Recorder>();
  assets()->LoadAsync("Prefab/UI/Window", cb);  // a real load in flight
  ASSERT_EQ(assets()->RequestCache.size(), 1u);
  bundles()->Recycle();
  // With a request still in flight, Recycle only notes that it was asked for.
  EXPECT_TRUE(bundles()->delay_recycle());
  EXPECT_TRUE(bundles()->open_bundles().count("scenes/second"));
  // The frame the load finishes in, the recycle still waits (managers update before frame tasks).
  while (!assets()->RequestCache.empty()) {
    EXPECT_TRUE(bundles()->open_bundles().count("scenes/second"));
    Frames(1);
  }
  EXPECT_EQ(cb->calls.size(), 1u);
  EXPECT_TRUE(bundles()->open_bundles().count("scenes/second"));
  Frames(1);
  EXPECT_FALSE(bundles()->delay_recycle());
  EXPECT_FALSE(bundles()->open_bundles().count("scenes/second"));
  EXPECT_TRUE(bundles()->open_bundles().count("ui/window"));  // its tracker holds it
}

TEST_F(BundleManagerTest, ScenesLoadTheirBundleAndDependenciesAndUnloadReleasesTheLinks) {
  StartWithBundles();
  bool done = false;
  // The wrapper sets done once the task has ended. A coroutine made from a lambda reaches its
  // captures through the lambda object, so run has to outlive both coroutines started from it.
  auto run = [&](engine::Task t) -> engine::Task {
    co_await std::move(t);
    done = true;
  };
  // A scene without a bundle still completes, though not within the call, and opens nothing.
  bundles()->StartCoroutine(run(bundles()->LoadScene("Nowhere")));
  EXPECT_FALSE(done);
  Frames(1);
  EXPECT_TRUE(done);
  EXPECT_TRUE(OpenBundles().empty());

  done = false;
  bundles()->StartCoroutine(run(bundles()->LoadScene("Second")));
  for (int i = 0; i < 5 && !done; ++i) Frames(1);
  ASSERT_TRUE(done);
  ASSERT_EQ(bundles()->scene_bundles().count("Second"), 1u);
  EXPECT_EQ(bundles()->scene_bundles().at("Second")->GetAllScenePaths(), V{"Second"});
  EXPECT_EQ(bundles()->open_bundles().at("sprites")->dependents(), V{"scenes/second"});
  EXPECT_TRUE(
      log->Contains("=== LOAD SCENE === Second 0 Load Nowhere | 0>Load Second | 0>", engine::LogLevel::Info));
  bundles()->UnloadScene("Second");
  EXPECT_TRUE(bundles()->scene_bundles().empty());
  // Unloading removes the link at once, but sprites stays open until the recycle below.
  EXPECT_TRUE(bundles()->open_bundles().at("sprites")->dependents().empty());
  // The failed load is recorded too. The number is 0 for both loads and 1 for the unload, which
  // was noted while Second was still held.
  EXPECT_EQ(bundles()->scene_records(), (V{"Load Nowhere | 0>", "Load Second | 0>", "Unload Second | 1>"}));
  PassRecycleDelay();
  bundles()->Recycle();
  EXPECT_TRUE(OpenBundles().empty());
}

TEST_F(BundleManagerTest, TheRouteTableComesFromThePersistentCopyFirstAndAnUnreadableOneLeavesItEmpty) {
  StartWithBundles(false);
  // Written before LoadSearcher runs, which is why the fixture was told not to load the table. The
  // second entry climbs out of its folder and must be refused without spoiling the first.
  data.dir().write("PathMatcher.txt", "Only/Route|text|1\n../../x|y|1\n");
  bundles()->StartCoroutine(bundles()->LoadSearcher());
  Frames(2);
  // One route, not the packaged six plus one: the persistent table replaces the packaged one.
  EXPECT_EQ(bundles()->routes().size(), 1u);
  EXPECT_TRUE(bundles()->FindRoute("Only/Route"));
  EXPECT_TRUE(log->Contains("route '../../x' would leave its folder", engine::LogLevel::Error));

  testsupport::TempDir empty_package;
  engine::Application::set_streamingAssetsPath(empty_package.str());
  // Now neither place has a table.
  std::filesystem::remove(data.dir().file("PathMatcher.txt"));
  // A new manager is needed because the first already holds a route, which would hide whether a
  // failed read leaves the table empty.
  auto* fresh = facade()->gameObject()->AddComponent<BundleManager>();
  fresh->StartCoroutine(fresh->LoadSearcher());
  Frames(2);
  EXPECT_TRUE(fresh->routes().empty());
  EXPECT_TRUE(
      log->Contains("Reading " + empty_package.str() + "/PathMatcher.txt Error ", engine::LogLevel::Error));
}
