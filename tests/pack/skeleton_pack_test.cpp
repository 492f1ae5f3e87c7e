// Skeleton exports as content: packed with their atlas, checked, and read back from the bundle.
#include <gtest/gtest.h>

#include "engine/assets/asset_bundle.h"
#include "engine/engine_types.h"
#include "engine/skeleton/skeleton_asset.h"
#include "pack/bundle_builder.h"
#include "support/content.h"

namespace {

using testsupport::TempDir;

// The region and page here match the JSON below: the region "body" is the one the skin's
// attachment asks for, and the page size is that of the image written by WriteHero.
const char* kHeroAtlas = "\nparts.png\nsize: 16, 8\npma: true\nbody\n  bounds: 0, 0, 8, 8\n";
const char* kHeroJson =
    R"({"skeleton": {"format": "4.2.0"}, "bones": [{"name": "root"}],
        "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
        "skins": [{"name": "default", "attachments": {"body": {"body": {"width": 8, "height": 8}}}}],
        "animations": {"idle": {"bones": {"root": {"rotate": [{"time": 0.5, "value": 5}]}}}}})";

// Writes the smallest content that builds, with one prefix line putting the whole folder into the
// bundle "skeletons". The failure cases start from it and break one file.
void WriteHero(const TempDir& d) {
  d.write("bundles.txt", "Skeletons/|skeletons|1\n");
  d.write("Skeletons/hero.skel.json", kHeroJson);
  d.write("Skeletons/hero.atlas", kHeroAtlas);
  d.write("Skeletons/parts.png", testsupport::Png(16, 8));
}

// The three source files come back as one asset: loading "hero" has to give the skeleton with its
// atlas attached and the page's texture already in place.
TEST(SkeletonPack, ASkeletonWithItsAtlasAndPageIsPackedAndReadsBack) {
  engine::RegisterEngineTypes();
  TempDir content, out;
  WriteHero(content);
  pack::BuildBundles(content.str(), out.str());
  std::string err;
  auto bundle = engine::AssetBundle::LoadFromFile(out.file("AssetBundles/skeletons"), &err);
  ASSERT_TRUE(bundle) << err;
  auto asset = std::dynamic_pointer_cast<engine::SkeletonDataAsset>(
      bundle->LoadAsset("hero", engine::AssetKind::Skeleton));
  ASSERT_TRUE(asset);
  auto data = asset->GetSkeletonData();
  ASSERT_TRUE(data);
  // The animation has a single key at 0.5 seconds, and its time sets the duration.
  EXPECT_FLOAT_EQ(data->FindAnimation("idle")->duration, 0.5f);
  ASSERT_EQ(data->atlas->pages.size(), 1u);
  ASSERT_TRUE(data->atlas->pages[0].texture);
  EXPECT_EQ(data->atlas->pages[0].texture->width(), 16);
  bundle->Unload(true);
}

TEST(SkeletonPack, BadExportsStopTheBuildNamingTheFile) {
  // The page case writes an 8 by 8 image where the atlas states 16 by 8. The truncated JSON keeps
  // 60 characters, which ends right after the root bone's closing brace, with the bones array and
  // the outer object still open.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    std::string mention;
  } cases[] = {
      {"no atlas", [](const TempDir& d) { std::filesystem::remove(d.path() / "Skeletons/hero.atlas"); },
       "no atlas 'Skeletons/hero.atlas'"},
      {"missing region",
       [](const TempDir& d) {
         // The atlas itself stays well formed but offers only "legs", so the fault shows up only
         // when the skeleton's "body" is looked up in it.
         d.write("Skeletons/hero.atlas", "\nparts.png\nsize: 16, 8\nlegs\n  bounds: 0, 0, 8, 8\n");
       },
       "region 'body' is not in the atlas"},
      {"page of another size",
       [](const TempDir& d) { d.write("Skeletons/parts.png", testsupport::Png(8, 8)); },
       "not the size the atlas gives"},
      {"truncated json",
       [](const TempDir& d) { d.write("Skeletons/hero.skel.json", std::string(kHeroJson).substr(0, 60)); },
       "not valid JSON"},
  };
  for (const auto& c : cases) {
    TempDir content, out;
    WriteHero(content);
    c.spoil(content);
    try {
      pack::BuildBundles(content.str(), out.str());
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const pack::ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mention), std::string::npos) << c.what << ": " << e.what();
      // The shared start of the path accepts a message naming either the skeleton or its atlas. A
      // message about the page image alone would not do.
      EXPECT_NE(std::string(e.what()).find("Skeletons/hero"), std::string::npos)
          << c.what << ": " << e.what();
    }
    // Only the bundle folder is checked, so this holds whether or not the output folder itself is
    // touched.
    EXPECT_FALSE(std::filesystem::exists(out.path() / "AssetBundles")) << c.what;
  }
}

}  // namespace
