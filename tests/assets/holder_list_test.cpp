// Instances made and destroyed by the thousand must not leave their trackers (or the trackers'
// bundle containers) with a list that only grows: each dead entry keeps a destroyed object's
// liveness slot.
#include <gtest/gtest.h>

#include "bundle_fixture.h"

using namespace Kelmora;

namespace {

struct HolderListTest : ::testing::Test, testsupport::BundleFixture {
  engine::ScopedLogCapture log;
  static constexpr const char* kRoute = "Prefab/UI/Window";

  AssetTracker& Tracker() const { return *assets()->AssetCache.at(kRoute); }
  BundleContainer& Container() const { return *bundles()->open_bundles().at("ui/window"); }
  // `n` instances, each destroyed in the frame it was made, with no clean pass in between.
  void MakeAndDestroy(int n) {
    for (int i = 0; i < n; ++i) {
      engine::GameObject* go = assets()->LoadSync(kRoute);
      ASSERT_TRUE(go);
      world->Destroy(go);
      Frames(1);
    }
  }
  void CleanPass() {
    clock->Advance(AssetManager::CLEAN_INTERVAL + 0.5);
    Frames(1);
  }
};

}  // namespace

TEST_F(HolderListTest, DestroyedInstancesDoNotPileUpInTheirTracker) {
  StartWithBundles();
  std::vector<engine::GameObject*> kept;
  for (int i = 0; i < 20; ++i) kept.push_back(assets()->LoadSync(kRoute));
  MakeAndDestroy(3000);
  // The list holds the live holders and at most as many dead ones again.
  EXPECT_LE(Tracker().GetReferences().size(), 2 * (kept.size() + 1));
  EXPECT_EQ(Tracker().RefCount(), 20);
  for (auto* go : kept) EXPECT_TRUE(go->activeInHierarchy());
}

TEST_F(HolderListTest, TrackersDroppedByCleanPassesHoldNothingAndDoNotCollect) {
  StartWithBundles();
  std::vector<std::shared_ptr<AssetTracker>> dropped;
  for (int round = 0; round < 5; ++round) {
    MakeAndDestroy(200);
    dropped.push_back(assets()->AssetCache.at(kRoute));
    CleanPass();
    ASSERT_EQ(assets()->AssetCache.count(kRoute), 0u) << "round " << round;
    EXPECT_TRUE(dropped.back()->trashed());
    EXPECT_TRUE(dropped.back()->GetReferences().empty());
  }
  // The bundle stays open (the recycle delay has not passed), and its container knows only the
  // tracker it has now, not one per clean pass.
  assets()->LoadSync(kRoute);
  EXPECT_EQ(Container().linked_assets().size(), 1u);
}
