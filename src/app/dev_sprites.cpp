#include "app/dev_sprites.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/assets/texture.h"
#include "engine/core/log.h"
#include "engine/core/value_conv.h"
#include "engine/scene/scene_data.h"

namespace app {

void InstallDevSpriteResolver(const std::string& dev_dir) {
  auto root = std::filesystem::absolute(dev_dir);
  // Each sprite is made once, so every image showing it shares one texture.
  auto cache = std::make_shared<std::map<std::string, std::shared_ptr<engine::Sprite>>>();
  engine::SceneData::SetAssetResolver([root, cache](const nlohmann::json& ref) -> engine::Value {
    if (!ref.contains("asset") || !ref["asset"].is_string()) return {};
    const std::string name = ref["asset"].get<std::string>();
    // {"asset": ..., "kind": "texture"} names the image itself, for texture fields.
    const bool as_texture = ref.contains("kind") && ref["kind"] == "texture";
    auto result = [as_texture](const std::shared_ptr<engine::Sprite>& s) {
      return as_texture ? engine::ToValue(s->texture) : engine::ToValue(s);
    };
    if (auto it = cache->find(name); it != cache->end()) return result(it->second);
    std::filesystem::path rel(name);
    if (rel.is_absolute() || name.find("..") != std::string::npos) {
      engine::Log::WarningF("Failed to load sprite '{}': names stay inside the script folder", name);
      return {};
    }
    std::filesystem::path png = root / (name + ".png");
    std::ifstream in(png, std::ios::binary);
    if (!in) {
      engine::Log::WarningF("Failed to load sprite '{}': no file {}", name, png.string());
      return {};
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::shared_ptr<engine::Sprite> sprite;
    try {
      sprite = engine::Sprite::Create(engine::DecodeImage(bytes, png.string()), rel.filename().string());
      std::ifstream meta(root / (name + ".sprite.json"));
      if (meta) {
        auto j = nlohmann::json::parse(meta);
        if (j.contains("border"))
          for (int i = 0; i < 4; ++i) sprite->border[i] = j["border"].at(i).get<float>();
        sprite->pixelsPerUnit = j.value("pixelsPerUnit", sprite->pixelsPerUnit);
      }
    } catch (const std::exception& e) {
      engine::Log::WarningF("Failed to load sprite '{}': {}", name, e.what());
      return {};
    }
    (*cache)[name] = sprite;
    return result(sprite);
  });
}

}  // namespace app
