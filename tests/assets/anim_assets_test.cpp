/*
 * Checks that animation clips and controllers load both from bundles and as loose resource files,
 * and that a loaded animator really drives its target. The fixture adds an animated template to
 * the sample content before any bundle is built; the first test then steps the animator by hand
 * and reads the scale and sprite it leaves on the icon. The second test starts no client and reads
 * JSON straight from a temporary resource root.
 */
#include <gtest/gtest.h>

#include "bundle_fixture.h"
#include "engine/anim/animator.h"
#include "engine/assets/resources.h"
#include "engine/ui/ui.h"

namespace {

// A template whose animator's controller and clips come from another bundle, the clip swapping
// in a sprite of the test atlas.
struct AnimAssetsTest : ::testing::Test, testsupport::BundleFixture {
  engine::ScopedLogCapture log;
  // The base fixture has already written bundles.txt, so its assignments are read first and
  // written back with two more. Without them the sample's own bundles would be lost.
  AnimAssetsTest() {
    std::ifstream in(content.file("bundles.txt"));
    std::string assignments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    content.write("bundles.txt", assignments + "Anim/|anim|1\nPrefab/UI/Pop|ui/pop|1\n");
    // The scale runs from 0 to 2 over the one second, and the sprite changes at half time, so each
    // test step below has its own expected pair.
    content.write("Anim/Pop_In.anim.json", R"({"length": 1, "curves": [
        {"path": "Icon", "field": "scale.x", "keys": [[0, 0], [1, 2]]}],
        "sprites": [{"path": "Icon", "keys": [{"t": 0, "sprite": {"asset": "Sprites/Banner"}}, {"t": 0.5, "sprite": {"asset": "Prefab/Icon/Hero_Icon", "sprite": "hero_001"}}]}]})");
    content.write("Anim/Pop.controller.json",
                  R"({"states": [{"name": "Pop_In", "clip": {"asset": "Anim/Pop_In"}, "speed": 0.5}]})");
    content.write("Prefab/UI/Pop.json", R"({"name": "Pop", "components": [
        {"type": "engine.Animator", "fields": {"controller": {"asset": "Anim/Pop"}}}],
        "children": [{"name": "Icon", "components": [{"type": "engine.Image"}]}]})");
  }
};

}  // namespace

TEST_F(AnimAssetsTest, ClipsAndControllersLoadFromBundlesThroughTheAssetManager) {
  StartWithBundles();
  engine::GameObject* pop = assets()->LoadSync("Prefab/UI/Pop");
  ASSERT_TRUE(pop);
  auto* animator = pop->GetComponent<engine::Animator>();
  ASSERT_TRUE(animator && animator->controller);
  EXPECT_EQ(animator->GetCurrentStateName(0), "Pop_In");  // the first state is the default
  auto* icon = pop->transform()->Find("Icon")->gameObject()->GetComponent<engine::Image>();
  animator->Advance(0.5f);  // state speed 0.5: a quarter of the clip
  EXPECT_FLOAT_EQ(animator->GetCurrentNormalizedTime(0), 0.25f);
  // A quarter of the way from 0 to 2.
  EXPECT_FLOAT_EQ(icon->transform()->localScale().x, 0.5f);
  ASSERT_TRUE(icon->sprite);
  EXPECT_EQ(icon->sprite->name(), "Banner");
  // Now at 0.5 of the clip, exactly on the second sprite key: a key counts as reached at its own
  // time.
  animator->Advance(0.5f);
  ASSERT_TRUE(icon->sprite);
  EXPECT_EQ(icon->sprite->name(), "hero_001");
}

TEST_F(AnimAssetsTest, LooseClipsAndControllersLoadAsBuiltInResources) {
  testsupport::TempDir resources;
  engine::Resources::SetRoot(resources.str());
  resources.write(
      "Anim/Wave.anim.json",
      R"({"wrap": "loop", "length": 0.5, "curves": [{"field": "rotation.z", "keys": [[0, 0], [0.5, 90]]}]})");
  resources.write("Anim/Hand.controller.json",
                  R"({"states": [{"name": "Wave", "clip": {"asset": "Anim/Wave"}}]})");
  // The second key lies at time 0, before the first at 1. The error expected below names it
  // keys[1], counting from zero.
  resources.write("Anim/Broken.anim.json", R"({"curves": [{"field": "scale.x", "keys": [[1, 0], [0, 1]]}]})");
  auto controller = std::dynamic_pointer_cast<engine::AnimatorController>(
      engine::Resources::Load("Anim/Hand", engine::AssetKind::Controller));
  ASSERT_TRUE(controller);
  ASSERT_TRUE(controller->Find("Wave") && controller->Find("Wave")->clip);
  // Loop mode and length are written in the clip, not in the controller, so finding them on the
  // state shows that the clip was resolved.
  EXPECT_TRUE(controller->Find("Wave")->loop);
  EXPECT_FLOAT_EQ(controller->Find("Wave")->length, 0.5f);
  EXPECT_EQ(engine::Resources::Load("Anim/Broken", engine::AssetKind::Clip), nullptr);
  EXPECT_TRUE(log->Contains("curves[0] keys[1]: key times must increase"));
  engine::Resources::SetRoot("");
}
