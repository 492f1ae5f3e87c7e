/*
 * Checks how the asset manager loads by route, shares what it loaded and lets go of it. AssetCache
 * holds one tracker per route, whose count follows the objects using the asset, and RequestCache
 * holds the loads still in flight. Most tests start with bundles, load something, destroy or
 * unload its users, and then run a clean pass, which is the moment an unused tracker goes. Bundles
 * close later still, once the recycle delay has passed too.
 */
#include "assets/asset_manager.h"

#include <gtest/gtest.h>

#include "assets/ui_dynamic.h"
#include "bundle_fixture.h"
#include "support/recorder.h"

using namespace Kelmora;
using testsupport::AssetHolder;

namespace {

struct AssetManagerTest : ::testing::Test, testsupport::BundleFixture {
  engine::ScopedLogCapture log;
  // Past the clean interval: the next frame runs a clean pass.
  void CleanPass() {
    clock->Advance(AssetManager::CLEAN_INTERVAL + 0.5);
    Frames(1);
  }
  // Runs one frame without pushing the clock past the clean interval, so the object is gone while
  // its tracker still waits for CleanPass.
  void Destroy(engine::GameObject* go) {
    world->Destroy(go);
    Frames(1);
  }
  size_t Tracked() const { return assets()->AssetCache.size(); }
};

}  // namespace

TEST_F(AssetManagerTest, LoadSyncGivesTrackedInstancesThatHoldTheirReferencedAssets) {
  StartWithBundles();
  engine::GameObject* a = assets()->LoadSync("Prefab/UI/Window");
  engine::GameObject* b = assets()->LoadSync("Prefab/UI/Window");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->name(), "Window");
  EXPECT_TRUE(a->transform()->Find("Title"));
  auto* holder = a->GetComponent<AssetHolder>();
  ASSERT_TRUE(holder && holder->sprite && holder->banner);
  EXPECT_EQ(holder->sprite->name(), "hero_002");
  // The texture is 64 pixels wide and hero_001 fills x 0 to 31, so hero_002 starts at 32.
  EXPECT_EQ(holder->sprite->rect, (engine::Rect{32, 0, 32, 32}));
  EXPECT_EQ(holder->sprite->pivot.y, 1.0f);
  EXPECT_EQ(holder->sprite->border[3], 4.0f);
  EXPECT_EQ(holder->sprite->texture->width(), 64);
  EXPECT_EQ(holder->banner->texture->height(), 16);
  EXPECT_EQ(b->GetComponent<AssetHolder>()->sprite, holder->sprite);  // loaded once, shared
  // Two instances, one tracker: the count follows the instances, not the loads.
  EXPECT_EQ(assets()->AssetCache.at("Prefab/UI/Window")->RefCount(), 2);
  // A template nested by reference is a template asset of its own bundle.
  engine::GameObject* item = assets()->LoadSync("Prefab/UI/Item");
  ASSERT_TRUE(item);
  auto nested = item->GetComponent<AssetHolder>()->nested;
  ASSERT_TRUE(nested);
  // Comparing pointers shows that a template reached through another bundle's reference uses the
  // very sprite already loaded, not a second copy.
  EXPECT_EQ(nested->Instantiate(*world)->GetComponent<AssetHolder>()->sprite, holder->sprite);
}

TEST_F(AssetManagerTest, ARequestForTheWrongKindYieldsNothingWithAWarning) {
  StartWithBundles();
  EXPECT_EQ(assets()->LoadSync("Sprites/Banner"), nullptr);
  EXPECT_TRUE(log->Contains("holds 'Banner', but not as a template", engine::LogLevel::Warning));
  auto* gloo = world->CreateGameObject("gloo");
  EXPECT_EQ(assets()->LoadNoAtlasSprite("Prefab/UI/Window", gloo), nullptr);
  EXPECT_EQ(assets()->LoadAtlas("Prefab/UI/Window") != nullptr, true);  // a template, but no atlas
  EXPECT_TRUE(log->Contains("'Prefab/UI/Window' is not an atlas template", engine::LogLevel::Warning));
  EXPECT_EQ(assets()->LoadSprite("hero_001", gloo), nullptr);  // one segment only
  // The one tracker belongs to the window template, which LoadAtlas did hand out. The banner asked
  // for as a template and the one-segment icon route left none.
  EXPECT_EQ(Tracked(), 1u);
}

TEST_F(AssetManagerTest, TwoLoadAsyncCallsForOneRouteMakeOneLoadAndTwoInstances) {
  StartWithBundles();
  std::vector<engine::GameObject*> got;
  auto record = [&] {
    auto r = std::make_shared<testsupport::Recorder>();
    return r;
  };
  auto first = record(), second = record();
  assets()->LoadAsync("Prefab/UI/Window", first);
  assets()->LoadAsync("Prefab/UI/Window", second);
  EXPECT_EQ(assets()->RequestCache.size(), 1u);
  // The second call joined the request already under way instead of starting another.
  EXPECT_EQ(assets()->RequestCache.at("Prefab/UI/Window")->GetCallbacks().size(), 2u);
  EXPECT_TRUE(first->calls.empty());
  // Limited to three frames, so a load that never ends fails the checks below instead of hanging
  // the test.
  for (int i = 0; i < 3 && !assets()->RequestCache.empty(); ++i) Frames(1);
  ASSERT_EQ(first->calls.size(), 1u);
  ASSERT_EQ(second->calls.size(), 1u);
  auto* a = engine::Cast<engine::GameObject>(first->calls[0][0].AsObject());
  auto* b = engine::Cast<engine::GameObject>(second->calls[0][0].AsObject());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_TRUE(assets()->RequestCache.empty());
  EXPECT_EQ(assets()->AssetCache.at("Prefab/UI/Window")->RefCount(), 2);
  size_t windows = 0;
  // Adds 1 for each loaded asset of that name. Two instances exist by now, but the template behind
  // them must have been loaded once.
  for (const auto& l : engine::Assets::Loaded()) windows += l.name == "Window";
  EXPECT_EQ(windows, 1u);
  // Tracked now: the callback runs within the call.
  auto third = record();
  assets()->LoadAsync("Prefab/UI/Window", third);
  EXPECT_EQ(third->calls.size(), 1u);
}

TEST_F(AssetManagerTest, ATrackerWhoseOnlyInstanceDiedIsDroppedAndItsBundleRecycled) {
  StartWithBundles();
  // A clean pass closes unused bundles only after the recycle delay. Without this step the list of
  // open bundles would not be empty at the end.
  PassRecycleDelay();
  engine::GameObject* a = assets()->LoadSync("Sprites/Banner");  // not a template: nothing
  EXPECT_EQ(a, nullptr);
  engine::GameObject* w = assets()->LoadSync("Prefab/UI/Window");
  ASSERT_TRUE(w);
  CleanPass();
  EXPECT_EQ(Tracked(), 1u);
  // The window's bundle brought in the two it depends on, for its hero sprite and its banner.
  EXPECT_EQ(OpenBundles(), (std::vector<std::string>{"atlas/hero", "sprites", "ui/window"}));
  Destroy(w);
  EXPECT_EQ(Tracked(), 1u);  // only the next clean pass drops it
  CleanPass();
  EXPECT_TRUE(log->Contains("===== CLEAN =====", engine::LogLevel::Info));
  EXPECT_EQ(Tracked(), 0u);
  EXPECT_TRUE(OpenBundles().empty());
  // Loaded afresh on the next request.
  EXPECT_TRUE(assets()->LoadSync("Prefab/UI/Window"));
}

TEST_F(AssetManagerTest, AnAtlasStaysWhileItsHolderObjectOrADisplayObjectLives) {
  StartWithBundles();
  engine::GameObject* holder = assets()->LoadAtlas("Prefab/Icon/Hero_Icon");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->name(), "Prefab/Icon/Hero_Icon");
  EXPECT_TRUE(holder->dont_destroy_on_load());
  auto* gloo = world->CreateGameObject("icon");
  // The route's middle part picks the atlas, here Prefab/Icon/Hero_Icon, and its last part the
  // sprite within it.
  auto sprite = assets()->LoadSprite("Icon/Hero/hero_001", gloo);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->name(), "hero_001");
  EXPECT_EQ(sprite->rect, (engine::Rect{0, 0, 32, 32}));
  EXPECT_EQ(assets()->LoadSprite("Icon/Hero/nope", gloo), nullptr);
  EXPECT_TRUE(log->Contains("<color=red>Not Found Dynamic Sprite: nope Hero _LookUp 2</color>",
                            engine::LogLevel::Error));
  EXPECT_EQ(Tracked(), 1u);  // the icon route found the atlas tracker
  // The atlas has two holders, the object LoadAtlas returned and the icon object. They are
  // destroyed one at a time to show that either alone keeps the tracker.
  Destroy(holder);
  CleanPass();
  EXPECT_EQ(Tracked(), 1u);  // the display object still holds it
  Destroy(gloo);
  CleanPass();
  EXPECT_EQ(Tracked(), 0u);
  // An icon load by itself also tracks the atlas, with the display object as its holder.
  auto* gloo2 = world->CreateGameObject("icon2");
  EXPECT_TRUE(assets()->LoadSprite("Icon/Hero/hero_002", gloo2));
  EXPECT_EQ(assets()->AssetCache.at("Prefab/Icon/Hero_Icon")->RefCount(), 1);
}

TEST_F(AssetManagerTest, SingleSpritesAreHeldByTheirDisplayObjectsAndUnloadingTwiceIsHarmless) {
  StartWithBundles();
  auto* gloo = world->CreateGameObject("banner");
  auto sprite = assets()->LoadNoAtlasSprite("Sprites/Banner", gloo);
  ASSERT_TRUE(sprite);
  // Asking again for the same object returns the same sprite and adds no second entry, so a single
  // unload is enough to release it.
  EXPECT_EQ(assets()->LoadNoAtlasSprite("Sprites/Banner", gloo), sprite);
  EXPECT_EQ(assets()->NoAtlasRef.at(gloo->GetInstanceID()), std::vector<std::string>{"Sprites/Banner"});
  EXPECT_EQ(assets()->AssetCache.at("Sprites/Banner")->RefCount(), 1);
  assets()->UnloadNoAtlasSpriteByGloo(gloo);
  // The repeat must not lower the count again: it is expected to be 0 below, not -1. A null object
  // is accepted as well.
  assets()->UnloadNoAtlasSpriteByGloo(gloo);
  assets()->UnloadNoAtlasSpriteByGloo(nullptr);
  EXPECT_TRUE(assets()->NoAtlasRef.at(gloo->GetInstanceID()).empty());
  EXPECT_EQ(assets()->AssetCache.at("Sprites/Banner")->RefCount(), 0);
  // The weak pointer watches the sprite without keeping it. The test's own strong pointer has to
  // go first, or the sprite would live on whatever the clean pass does.
  std::weak_ptr<engine::Sprite> released = sprite;
  sprite.reset();
  CleanPass();
  EXPECT_EQ(Tracked(), 0u);
  EXPECT_TRUE(released.expired());  // not a template and used by nothing else: unloaded by itself
  // The next request reads it afresh from the still open bundle.
  auto again = assets()->LoadNoAtlasSprite("Sprites/Banner", gloo);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->unloaded());
}

// The same sprite can be a single sprite and sit in live instances (here a template's reference):
// letting go of the single sprite must not take it from them.
TEST_F(AssetManagerTest, TheCleanPassLeavesASingleSpriteThatLiveInstancesStillUse) {
  StartWithBundles();
  engine::GameObject* card = assets()->LoadSync("Prefab/UI/Window");
  ASSERT_TRUE(card);
  auto* holder = card->GetComponent<AssetHolder>();
  auto* gloo = world->CreateGameObject("banner");
  auto sprite = assets()->LoadNoAtlasSprite("Sprites/Banner", gloo);
  ASSERT_TRUE(sprite);
  ASSERT_EQ(holder->banner, sprite);
  // Drops the test's own pointer, so that the card's reference is the only use left besides the
  // tracker.
  sprite.reset();
  assets()->UnloadNoAtlasSpriteByGloo(gloo);
  CleanPass();
  // The tracker goes although the sprite stays: tracking ends with the single sprite's display
  // objects, while the asset itself lives as long as the card uses it.
  EXPECT_FALSE(assets()->AssetCache.count("Sprites/Banner"));
  ASSERT_TRUE(holder->banner);
  EXPECT_FALSE(holder->banner->unloaded());
  // A new request gets the sprite the card still shows.
  EXPECT_EQ(assets()->LoadNoAtlasSprite("Sprites/Banner", gloo), holder->banner);
}

TEST_F(AssetManagerTest, AMalformedTemplateIsAnErrorNamingItsBundleFileAndTheEntry) {
  // The first component is valid and the second is not, so the failure comes when part of the
  // object tree may already exist. The message counts components from one, hence component 2.
  content.write("Sprites/Bad.json", R"({"name": "Bad", "children": [{"name": "Inner", "components": [
                                         {"type": "AssetHolder"}, {"type": 5}]}]})");
  StartWithBundles();
  EXPECT_EQ(assets()->LoadSync("Sprites/Bad"), nullptr);
  EXPECT_TRUE(log->Contains("Failed to instantiate 'Bad' from '" + package.file("AssetBundles/sprites") +
                                "': object 'Bad/Inner', component 2: 'type' must be a text, not number 5",
                            engine::LogLevel::Error));
  Frames(1);
  EXPECT_FALSE(world->FindAny("Inner"));  // nothing of it is left
}

TEST_F(AssetManagerTest, ADevelopmentStartYieldsNothing) {
  // Start alone builds no bundles, reads no route table and does not switch LoadFromBundle on,
  // unlike StartWithBundles.
  Start();
  auto* gloo = world->CreateGameObject("gloo");
  EXPECT_EQ(assets()->LoadSync("Prefab/UI/Window"), nullptr);
  EXPECT_EQ(assets()->LoadAtlas("Prefab/Icon/Hero_Icon"), nullptr);
  EXPECT_EQ(assets()->LoadSprite("Icon/Hero/hero_001", gloo), nullptr);
  EXPECT_EQ(assets()->LoadNoAtlasSprite("Sprites/Banner", gloo), nullptr);
  auto cb = std::make_shared<testsupport::Recorder>();
  assets()->LoadAsync("Prefab/UI/Window", cb);
  Frames(3);
  // The callback is not called at all, not even with an empty result, and no request is left
  // waiting.
  EXPECT_TRUE(cb->calls.empty());
  EXPECT_TRUE(assets()->RequestCache.empty());
  EXPECT_EQ(Tracked(), 0u);
}

TEST_F(AssetManagerTest, PrintListsLiveTrackersWithTheirHolders) {
  StartWithBundles();
  assets()->LoadSync("Prefab/UI/Window");
  assets()->LoadSync("Prefab/UI/Window");
  // Loading may log too; clearing here leaves only what Print writes, a ruler, one tracker and a
  // ruler.
  log->Clear();
  assets()->Print();
  auto entries = log->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].message, std::string(47, '#'));
  // The 2 is the number of holders, and each holder's name follows, so the two instances show as
  // Window twice.
  EXPECT_EQ(entries[1].message, "ROUTE: Prefab/UI/Window 2\n Window  Window \n");
  EXPECT_EQ(entries[2].message, std::string(47, '#'));
}

TEST_F(AssetManagerTest, QuittingReleasesEveryTrackedAsset) {
  StartWithBundles();
  assets()->LoadSync("Prefab/UI/Window");
  // No clean pass runs here and the instance was never destroyed, so quitting itself has to empty
  // the cache.
  world->Quit();
  EXPECT_EQ(Tracked(), 0u);
}
