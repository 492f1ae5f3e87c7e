/*
 * Looks a scene up by name and hands its JSON to SceneData::LoadScene. The sources are tried in a
 * fixed order, so a scene found in an earlier one hides the same name in a later one. LoadScene
 * turns a missing scene or a thrown exception into a logged message and false, and
 * SceneLoadOperation makes that same call from Advance and keeps the outcome.
 */
#include "engine/assets/scene_manager.h"

#include "engine/assets/asset_bundle.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(SceneLoadOperation, "engine.SceneLoadOperation")

namespace {

std::map<std::string, nlohmann::json>& Builtin() {
  static std::map<std::string, nlohmann::json> scenes;
  return scenes;
}

std::shared_ptr<SceneAsset> FromBundles(const std::string& name) {
  // A bundle that lists the name but yields no scene asset doesn't end the search; the next bundle
  // is tried.
  for (const auto& b : AssetBundle::GetAllLoadedAssetBundles())
    if (b->isStreamedSceneAssetBundle() && b->Contains(name))
      if (auto s = std::dynamic_pointer_cast<SceneAsset>(b->LoadAsset(name, AssetKind::Scene))) return s;
  return nullptr;
}

std::shared_ptr<SceneAsset> FromResources(const std::string& name) {
  AssetKind kind;
  // Asking FindFile first keeps a file of another kind a quiet miss, where Load would log a
  // warning.
  if (Resources::FindFile("Scenes/" + name, &kind).empty() || kind != AssetKind::Scene) return nullptr;
  return std::dynamic_pointer_cast<SceneAsset>(Resources::Load("Scenes/" + name, AssetKind::Scene));
}

}  // namespace

const std::string& SceneManager::GetActiveSceneName(const World& world) { return world.scene_name(); }

void SceneManager::RegisterBuiltinScene(const std::string& name, nlohmann::json scene) {
  Builtin()[name] = std::move(scene);
}

bool SceneManager::Exists(const std::string& name) {
  // Bundle and resource scenes are really loaded to answer this, so it can cost as much as
  // fetching the asset, and a malformed resource counts as absent.
  return FromBundles(name) || Builtin().count(name) || FromResources(name);
}

bool SceneManager::LoadScene(World& world, const std::string& name, std::string* error) {
  std::string why;
  try {
    if (auto s = FromBundles(name)) {
      // The resolver is passed by address, so it needs a local that lives until the load returns.
      auto resolver = s->Resolver();
      SceneData::LoadScene(world, s->data, &resolver, s->source);
    } else if (auto it = Builtin().find(name); it != Builtin().end()) {
      SceneData::LoadScene(world, it->second, nullptr, "the built-in scenes");
    } else if (auto r = FromResources(name)) {
      auto resolver = r->Resolver();
      SceneData::LoadScene(world, r->data, &resolver, r->source);
    } else {
      why = "Failed to load scene '" + name + "': no open scene bundle, built-in scene or resource has it";
    }
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!why.empty()) {
    Log::Error(why);
    if (error) *error = why;
    return false;
  }
  // The scene is known by the name it was asked for.
  world.set_scene_name(name);
  return true;
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(World& world, const std::string& name) {
  // Nothing is loaded yet. The operation keeps a reference to `world`, which must therefore
  // outlive it until Advance has run.
  return std::make_shared<SceneLoadOperation>(world, name);
}

bool SceneLoadOperation::Advance() {
  failed_ = !SceneManager::LoadScene(world_, name_, &error_);
  return true;
}

}  // namespace engine
