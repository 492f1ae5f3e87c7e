/*
 * Turns asset references in scene data into sprites or textures read from loose files in a
 * development folder. The resolver given to SceneData passes the "asset" name to one loader
 * function, which tries its cache, then a PNG under the root, then a PNG or a sprite file under
 * content. A sprite file calls the same loader for its texture. Whatever cannot be loaded comes
 * back as an empty value instead of an exception.
 */
#include "app/dev_sprites.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/assets/texture.h"
#include "engine/core/log.h"
#include "engine/core/value_conv.h"
#include "engine/scene/scene_data.h"

namespace app {

namespace {

// A file that cannot be opened gives an empty vector, not an exception, so the decoder is then
// handed no bytes.
std::vector<uint8_t> ReadDevFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The script folder's own image (with its optional settings file beside it).
std::shared_ptr<engine::Sprite> FolderSprite(const std::filesystem::path& root, const std::string& name) {
  std::filesystem::path png = root / (name + ".png");
  auto sprite = engine::Sprite::Create(engine::DecodeImage(ReadDevFile(png), png.string()),
                                       std::filesystem::path(name).filename().string());
  std::ifstream meta(root / (name + ".sprite.json"));
  if (meta) {
    auto j = nlohmann::json::parse(meta);
    // The border needs four numbers: with [4, 4, 4] `at(3)` throws, and the loader's catch turns
    // that into a warning and no sprite.
    if (j.contains("border"))
      for (int i = 0; i < 4; ++i) sprite->border[i] = j["border"].at(i).get<float>();
    sprite->pixelsPerUnit = j.value("pixelsPerUnit", sprite->pixelsPerUnit);
  }
  return sprite;
}

}  // namespace

void InstallDevSpriteResolver(const std::string& dev_dir) {
  auto root = std::filesystem::absolute(dev_dir);
  auto content = root / "content";
  // Each sprite is made once, so every image showing it shares one texture.
  auto cache = std::make_shared<std::map<std::string, std::shared_ptr<engine::Sprite>>>();
  auto load = std::make_shared<std::function<std::shared_ptr<engine::Sprite>(const std::string&)>>();
  // A content route's sprite file names its texture by route; this function loads that too. The
  // captured pointer is weak: the resolver owns the function.
  std::weak_ptr<std::function<std::shared_ptr<engine::Sprite>(const std::string&)>> self = load;
  *load = [root, content, cache, self](const std::string& name) -> std::shared_ptr<engine::Sprite> {
    // Names that fail with a warning below are not cached, so a file added later is found at the
    // next request, and each failed request warns again.
    if (auto it = cache->find(name); it != cache->end()) return it->second;
    std::filesystem::path rel(name);
    // An absolute name would replace the root when joined to it. The ".." test is on the plain
    // text, so a name like "a..b" is refused too.
    if (name.empty() || rel.is_absolute() || name.find("..") != std::string::npos) {
      engine::Log::WarningF("Failed to load sprite '{}': names stay inside the script folder", name);
      return nullptr;
    }
    std::shared_ptr<engine::Sprite> sprite;
    try {
      // The order decides which file wins: "ui/panel" means ui/panel.png under the root first,
      // then the same PNG under content, then content's ui/panel.sprite.json.
      if (std::filesystem::is_regular_file(root / (name + ".png"))) {
        sprite = FolderSprite(root, name);
      } else if (std::filesystem::is_regular_file(content / (name + ".png"))) {
        auto png = content / (name + ".png");
        sprite = engine::Sprite::Create(engine::DecodeImage(ReadDevFile(png), png.string()),
                                        rel.filename().string());
      } else if (auto file = content / (name + ".sprite.json"); std::filesystem::is_regular_file(file)) {
        // The texture's route goes through the whole lookup and the cache, so two sprite files
        // naming one route share its texture. A route that does not load gives DecodeAsset an
        // empty value.
        auto next = self.lock();
        engine::RefLoader texture_of = [next](const nlohmann::json& ref) -> engine::Value {
          auto s = next && ref.contains("asset") && ref["asset"].is_string()
                       ? (*next)(ref["asset"].get<std::string>())
                       : nullptr;
          return s ? engine::ToValue(s->texture) : engine::Value();
        };
        sprite = std::dynamic_pointer_cast<engine::Sprite>(
            engine::DecodeAsset(engine::AssetKind::Sprite, rel.filename().string(), ReadDevFile(file),
                                file.string(), texture_of));
      } else {
        engine::Log::WarningF("Failed to load sprite '{}': no file {}, nor {}.png or .sprite.json", name,
                              (root / (name + ".png")).string(), (content / name).string());
        return nullptr;
      }
    } catch (const std::exception& e) {
      engine::Log::WarningF("Failed to load sprite '{}': {}", name, e.what());
      return nullptr;
    }
    (*cache)[name] = sprite;
    return sprite;
  };
  // This lambda holds the owning pointer that keeps the loader and its cache alive after the
  // function returns. A reference without a string "asset" gives an empty value without a warning.
  engine::SceneData::SetAssetResolver([load](const nlohmann::json& ref) -> engine::Value {
    if (!ref.contains("asset") || !ref["asset"].is_string()) return {};
    auto sprite = (*load)(ref["asset"].get<std::string>());
    if (!sprite) return {};
    // {"asset": ..., "kind": "texture"} names the image itself, for texture fields.
    const bool as_texture = ref.contains("kind") && ref["kind"] == "texture";
    return as_texture ? engine::ToValue(sprite->texture) : engine::ToValue(sprite);
  });
}

}  // namespace app
