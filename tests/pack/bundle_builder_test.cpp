/*
 * Runs the bundle build on a sample content folder in a temporary directory and judges it by the
 * files it leaves behind. The first test reads the output back through the engine's own loaders,
 * so the builder and the reader are checked against each other. The second compares whole output
 * trees byte by byte. The third spoils a fresh copy of the sample in one way per case and expects
 * a ContentError, with the output folder still empty. No test relies on files left by another,
 * since the folders are created anew.
 */
#include "pack/bundle_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/asset_bundle.h"
#include "engine/core/log.h"
#include "support/asset_holder.h"
#include "support/content.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

// Checks the build from outside inwards: first the route table, then the set of files, then the
// dependency index, and last the entries of a single bundle.
TEST(BundleBuilder, BuildsBundlesManifestAndRouteTable) {
  TempDir content, out;
  testsupport::WriteSampleContent(content);
  pack::BuildBundles(content.str(), out.str());
  auto tree = testsupport::ReadTree(out.path());
  // Each line is route, bundle and a 0 or 1 flag, in sorted order. The comparison is exact, so a
  // change of order or a lost final newline fails too.
  EXPECT_EQ(tree["PathMatcher.txt"],
            "Prefab/Icon/Hero_Icon|atlas/hero|1\n"
            "Prefab/UI/Item|ui/item|1\n"
            "Prefab/UI/Window|ui/window|1\n"
            "Scenes/Second|scenes/second|1\n"
            "Sprites/Banner|sprites|1\n"
            "Text/intro|text|0\n");
  for (const char* f : {"AssetBundles/AssetBundles", "AssetBundles/AssetBundles.manifest",
                        "AssetBundles/atlas/hero", "AssetBundles/ui/window", "AssetBundles/ui/item",
                        "AssetBundles/sprites", "AssetBundles/scenes/second", "AssetBundles/text"})
    EXPECT_TRUE(tree.count(f)) << f;
  // Nine is the eight files listed above plus PathMatcher.txt.
  EXPECT_EQ(tree.size(), 9u);  // nothing else: README.md is not content, the atlas image is inside the atlas

  // The file named like its folder is itself a bundle, and it holds the manifest asset that knows
  // the dependencies of the others.
  std::string err;
  auto index = engine::AssetBundle::LoadFromFile(out.file("AssetBundles/AssetBundles"), &err);
  ASSERT_TRUE(index) << err;
  auto manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(
      index->LoadAsset("AssetBundleManifest", engine::AssetKind::Manifest));
  ASSERT_TRUE(manifest);
  using V = std::vector<std::string>;
  EXPECT_EQ(manifest->GetDirectDependencies("ui/item"), V{"ui/window"});
  // The full list follows references through other bundles: ui/item names only ui/window directly,
  // but ui/window brings in atlas/hero and sprites. The extra parentheses keep the macro from
  // splitting the braced list at its commas.
  EXPECT_EQ(manifest->GetAllDependencies("ui/item"), (V{"atlas/hero", "sprites", "ui/window"}));
  EXPECT_EQ(manifest->GetAllDependencies("ui/window"), (V{"atlas/hero", "sprites"}));
  EXPECT_EQ(manifest->GetAllDependencies("scenes/second"), V{"sprites"});
  EXPECT_TRUE(manifest->GetAllDependencies("text").empty());
  index->Unload(true);

  // Opens the bundle at the level of its raw entries, because the test wants the full list of
  // contents rather than one asset by name.
  auto atlas = engine::BundleReader::OpenFile(out.file("AssetBundles/atlas/hero"));
  std::vector<std::string> names;
  for (const auto& e : atlas.entries()) names.push_back(e.name + ":" + engine::AssetKindName(e.kind));
  // Sorting makes the check independent of the order of entries in the file.
  std::sort(names.begin(), names.end());
  // One route yields four entries here: a template and a texture that share the name Hero_Icon,
  // told apart by kind, and the two sprites cut from the image.
  EXPECT_EQ(names, (V{"Hero_Icon:template", "Hero_Icon:texture", "hero_001:sprite", "hero_002:sprite"}));
}

TEST(BundleBuilder, SameContentGivesByteIdenticalOutput) {
  TempDir content, a, b;
  testsupport::WriteSampleContent(content);
  pack::BuildBundles(content.str(), a.str());
  pack::BuildBundles(content.str(), b.str());
  EXPECT_EQ(testsupport::ReadTree(a.path()), testsupport::ReadTree(b.path()));
  // A rebuild over an earlier output replaces it with the same bytes.
  pack::BuildBundles(content.str(), a.str());
  EXPECT_EQ(testsupport::ReadTree(a.path()), testsupport::ReadTree(b.path()));
}

// Each mistake stops the build naming the file and the entry, and nothing is written.
TEST(BundleBuilder, ContentErrorsNameFileAndEntryAndWriteNothing) {
  // `spoil` changes the sample content before the build. `file` is the start of the path the error
  // must quote, and `mention` is text that must appear anywhere in the message.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    std::string file, mention;
  };
  std::vector<Case> cases = {
      {"missing asset",
       [](const TempDir& d) {
         d.write(
             "Prefab/UI/Window.json",
             R"({"name":"W","components":[{"type":"AssetHolder","fields":{"banner":{"asset":"Sprites/Gone"}}}]})");
       },
       "Prefab/UI/Window.json", "Sprites/Gone"},
      {"missing atlas sprite",
       [](const TempDir& d) {
         d.write(
             "Prefab/UI/Window.json",
             R"({"name":"W","components":[{"type":"AssetHolder","fields":{"sprite":{"asset":"Prefab/Icon/Hero_Icon","sprite":"nope"}}}]})");
       },
       "Prefab/UI/Window.json", "nope"},
      {"dependency cycle",
       [](const TempDir& d) {
         // The sample's Item already depends on Window, so pointing Window back at Item closes the
         // loop. The message has to spell out the whole path, ending at the bundle it began with.
         d.write(
             "Prefab/UI/Window.json",
             R"({"name":"W","components":[{"type":"AssetHolder","fields":{"nested":{"asset":"Prefab/UI/Item"}}}]})");
       },
       "bundles.txt", "ui/item -> ui/window -> ui/item"},
      {"route assigned twice",
       [](const TempDir& d) {
         // The prefix Prefab/ already covers Prefab/UI/Window, so the exact line claims that route
         // a second time. The remaining lines keep the other sample folders assigned, so that no
         // different error comes first.
         d.write("bundles.txt", "Prefab/|a|1\nPrefab/UI/Window|b|1\nSprites/|s|1\nScenes/|c|1\nText/|t|1\n");
       },
       "bundles.txt", "Prefab/UI/Window"},
      {"bundle name climbs out", [](const TempDir& d) { d.write("bundles.txt", "Prefab/|../../evil|1\n"); },
       "bundles.txt", "../../evil"},
      {"route climbs out", [](const TempDir& d) { d.write("bundles.txt", "../Prefab/|a|1\n"); },
       "bundles.txt", "../Prefab/"},
      {"unassigned route", [](const TempDir& d) { d.write("Extra/thing.txt", "x"); }, "Extra/thing.txt",
       "Extra/thing"},
      {"broken image", [](const TempDir& d) { d.write("Sprites/Banner.png", "not a png"); },
       "Sprites/Banner.png", "image"},
      {"atlas sprite outside its image",
       [](const TempDir& d) {
         // The sprite is 65 wide, and the case relies on the sample image being too small to hold
         // that.
         d.write("Prefab/Icon/Hero_Icon.atlas.json",
                 R"({"image":"Hero_Icon.png","sprites":[{"name":"big","rect":[0,0,65,32]}]})");
       },
       "Prefab/Icon/Hero_Icon.atlas.json", "big"},
      {"malformed template", [](const TempDir& d) { d.write("Prefab/UI/Item.json", "{ nope"); },
       "Prefab/UI/Item.json", "malformed JSON"},
      {"two routes, one name in a bundle",
       [](const TempDir& d) { d.write("Sprites/More/Banner.png", testsupport::Png(2, 2)); }, "Sprites/",
       "Banner"},
      {"shader that does not parse",
       [](const TempDir& d) { d.write("Text/Bad.shader", "shader \"Bad\"\nblend off\n"); }, "Text/Bad.shader",
       "Text/Bad.shader:2"},
      {"clip that does not parse",
       [](const TempDir& d) {
         // The index in the expected message counts from zero, so the first curve is curves[0].
         d.write("Text/Bad.anim.json", R"({"curves": [{"field": "glow", "keys": [[0, 1]]}]})");
       },
       "Text/Bad.anim.json", "curves[0]: unknown field 'glow'"},
      {"clip frame naming a template",
       [](const TempDir& d) {
         d.write("Text/Bad.anim.json",
                 R"({"frames": [{"sprite": {"asset": "Prefab/UI/Item"}, "duration": 0.1}]})");
       },
       "Text/Bad.anim.json", "frames[0]: the reference names a template"},
      {"controller state naming a missing clip",
       [](const TempDir& d) {
         d.write("Text/Bad.controller.json",
                 R"({"states": [{"name": "A", "clip": {"asset": "Anim/None"}}]})");
       },
       "Text/Bad.controller.json", "Anim/None"},
      {"controller state whose clip is a sprite",
       [](const TempDir& d) {
         d.write("Text/Bad.controller.json",
                 R"({"states": [{"name": "A", "clip": {"asset": "Sprites/Banner"}}]})");
       },
       "Text/Bad.controller.json", "states[0]: the reference names a sprite"},
      {"controller with a bad default",
       [](const TempDir& d) {
         // With an empty state list no name can match, so the default "A" refers to nothing.
         d.write("Text/Bad.controller.json", R"({"states": [], "defaultState": "A"})");
       },
       "Text/Bad.controller.json", "defaultState"},
      {"no assignment file", [](const TempDir& d) { fs::remove(d.file("bundles.txt")); }, "bundles.txt",
       "missing"},
  };
  // Every case gets its own content and output folders, so one mistake cannot hide or cause
  // another.
  for (const auto& c : cases) {
    TempDir content, out;
    testsupport::WriteSampleContent(content);
    c.spoil(content);
    try {
      pack::BuildBundles(content.str(), out.str());
      ADD_FAILURE() << c.what << ": built";
    } catch (const pack::ContentError& e) {
      // The search includes the opening quote but no closing one, so `file` must start the quoted
      // path yet may be only a part of it. "Sprites/" uses this: either of the two clashing Banner
      // files may be the one named.
      EXPECT_NE(std::string(e.what()).find("'" + c.file), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.mention), std::string::npos) << c.what << ": " << e.what();
    }
    // The folder itself exists from the start, so the check is that it has no contents, not even a
    // half-written bundle.
    EXPECT_TRUE(fs::is_empty(out.path())) << c.what;
  }
}
