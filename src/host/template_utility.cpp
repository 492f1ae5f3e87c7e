#include "host/template_utility.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"
#include "host/lua_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(TemplateUtility, "Kelmora.TemplateUtility")

std::string TemplateUtility::Resolve(const std::string& path) {
  std::filesystem::path p(path);
  if (path.empty() || p.is_absolute() || p.has_root_name()) return {};
  for (const auto& part : p)
    if (part == "..") return {};
  return (std::filesystem::path(LuaManager::ScriptDataDirectory()) / p).string();
}

engine::GameObject* TemplateUtility::Instantiate(const std::string& path) {
  std::string file = Resolve(path);
  if (file.empty()) {
    engine::Log::ErrorF(
        "Failed to instantiate '{}': a template path is relative and stays in the content folder", path);
    return nullptr;
  }
  engine::World* world = engine::World::Current();
  std::ifstream in(file);
  if (!world || !in) {
    engine::Log::ErrorF("Failed to instantiate '{}': {}", path, world ? "no such file " + file : "no world");
    return nullptr;
  }
  try {
    return engine::SceneData::Instantiate(*world, nlohmann::json::parse(in));
  } catch (const std::exception& e) {
    engine::Log::ErrorF("Failed to instantiate '{}': {}", path, e.what());
    return nullptr;
  }
}

void TemplateUtility::Reflect(engine::ClassBuilder<TemplateUtility>& c) {
  c.StaticMethod("Instantiate", &TemplateUtility::Instantiate);
}

}  // namespace Kelmora
