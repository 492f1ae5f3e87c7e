#pragma once
// A small content folder for the bundle builder, written into a temporary directory: an icon atlas,
// a single sprite, templates that use them across bundles, a scene and a text.
#include <string>

#include "engine/assets/texture.h"
#include "support/temp_dir.h"

namespace testsupport {

inline std::string Png(int w, int h, uint8_t r = 200) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 3] = 255;
  }
  auto png = engine::EncodePng(w, h, px);
  return std::string(png.begin(), png.end());
}

// Bundles: "ui/window" (Prefab/UI/Window, uses the atlas and the banner), "ui/item" (Prefab/UI/Item,
// depends on ui/window's bundle through a nested template), "atlas/hero" (Prefab/Icon/Hero_Icon),
// "sprites" (Sprites/Banner), "scenes/second" (Scenes/Second), "text" (Text/intro, flag 0).
inline void WriteSampleContent(const TempDir& dir) {
  dir.write("bundles.txt",
            "# comment\n"
            "Prefab/UI/Window|ui/window|1\n"
            "Prefab/UI/Item|ui/item|1\n"
            "Prefab/Icon/|atlas/hero|1\n"
            "Sprites/|sprites|1\n"
            "Scenes/|scenes/second|1\n"
            "Text/|text|0\n");
  dir.write("Prefab/Icon/Hero_Icon.png", Png(64, 32));
  dir.write("Prefab/Icon/Hero_Icon.atlas.json",
            R"({"image": "Hero_Icon.png", "tag": "Hero", "sprites": [
                 {"name": "hero_001", "rect": [0, 0, 32, 32]},
                 {"name": "hero_002", "rect": [32, 0, 32, 32], "pivot": [0, 1], "border": [1, 2, 3, 4]}]})");
  dir.write("Sprites/Banner.png", Png(48, 16, 10));
  dir.write("Prefab/UI/Window.json",
            R"({"name": "Window", "components": [{"type": "AssetHolder", "fields": {
                 "sprite": {"asset": "Prefab/Icon/Hero_Icon", "sprite": "hero_002"},
                 "banner": {"asset": "Sprites/Banner"}}}],
               "children": [{"name": "Title"}]})");
  dir.write("Prefab/UI/Item.json",
            R"({"name": "Item", "components": [{"type": "AssetHolder", "fields": {
                 "nested": {"asset": "Prefab/UI/Window"}}}]})");
  dir.write("Scenes/Second.scene.json",
            R"({"objects": [{"name": "Camera", "position": [1, 2, -10]},
                            {"name": "Ground", "components": [{"type": "AssetHolder", "fields": {
                               "banner": {"asset": "Sprites/Banner"}}}]}]})");
  dir.write("Text/intro.txt", "hello from a bundle\n");
  dir.write("README.md", "not content");
}

}  // namespace testsupport
