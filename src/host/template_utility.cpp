/*
 * Reads JSON template files from below the script data directory and turns them into scene objects
 * or reusable templates. Both entry points go through ReadTemplateFile, which has Resolve vet the
 * path before the file is opened. Nothing is cached, so every call reads and parses the file
 * again.
 */
#include "host/template_utility.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"
#include "host/lua_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(TemplateUtility, "Kelmora.TemplateUtility")

std::string TemplateUtility::Resolve(const std::string& path) {
  std::filesystem::path p(path);
  // The root name test matters on Windows, where "C:a.json" is not absolute, yet joining it could
  // discard the base directory.
  if (path.empty() || p.is_absolute() || p.has_root_name()) return {};
  // Compares whole path components: "a/../b" is refused although it would stay inside, while
  // "a..b" is an ordinary name and passes.
  for (const auto& part : p)
    if (part == "..") return {};
  return (std::filesystem::path(LuaManager::ScriptDataDirectory()) / p).string();
}

namespace {

// The parsed file of a template path; logs "Failed to <verb> '<path>': why" and gives null.
std::optional<nlohmann::json> ReadTemplateFile(const std::string& path, const char* verb) {
  std::string file = TemplateUtility::Resolve(path);
  if (file.empty()) {
    engine::Log::ErrorF("Failed to {} '{}': a template path is relative and stays in the content folder",
                        verb, path);
    return std::nullopt;
  }
  std::ifstream in(file);
  if (!in) {
    engine::Log::ErrorF("Failed to {} '{}': no such file {}", verb, path, file);
    return std::nullopt;
  }
  try {
    // parse throws on malformed JSON; the catch turns that into the same logged empty result as a
    // missing file.
    return nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    engine::Log::ErrorF("Failed to {} '{}': {}", verb, path, e.what());
    return std::nullopt;
  }
}

}  // namespace

engine::GameObject* TemplateUtility::Instantiate(const std::string& path) {
  engine::World* world = engine::World::Current();
  if (!world) {
    engine::Log::ErrorF("Failed to instantiate '{}': no world", path);
    return nullptr;
  }
  auto data = ReadTemplateFile(path, "instantiate");
  if (!data) return nullptr;
  // Text that parsed as JSON may still not describe a valid scene, so instancing needs its own
  // catch.
  try {
    return engine::SceneData::Instantiate(*world, *data);
  } catch (const std::exception& e) {
    engine::Log::ErrorF("Failed to instantiate '{}': {}", path, e.what());
    return nullptr;
  }
}

std::shared_ptr<engine::Template> TemplateUtility::Load(const std::string& path) {
  auto data = ReadTemplateFile(path, "load template");
  if (!data) return nullptr;
  auto t = std::make_shared<engine::Template>();
  t->data = std::move(*data);
  t->source = path;
  // Must read t->data, because *data has been moved from by now. The path serves as the name when
  // the file has no "name" entry.
  t->set_name(t->data.value("name", path));
  return t;
}

void TemplateUtility::Reflect(engine::ClassBuilder<TemplateUtility>& c) {
  c.StaticMethod("Instantiate", &TemplateUtility::Instantiate);
  c.StaticMethod("Load", &TemplateUtility::Load);
}

}  // namespace Kelmora
