/*
 * Loads packaged resources by path for scripts, at once or over several frames, and keeps what it
 * finds so that a later request for the same path is answered from memory. An asynchronous load
 * waits in a queue that Update polls, and further requests for a queued path join it instead of
 * starting a second load. File and text helpers pass straight through to the script file
 * functions.
 */
#include "assets/resource_manager.h"

#include "assets/script_files.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/callbacks.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ResourceManager, "Kelmora.ResourceManager")
ENGINE_DEFINE_TYPE(LoadingRequest, "Kelmora.LoadingRequest")

namespace {
// A null resource becomes an empty value, so a callback learns of a failed load from its argument.
engine::Value AsValue(const std::shared_ptr<engine::Object>& o) {
  return o ? engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(o.get()), o}) : engine::Value();
}
void CallWith(const engine::Callback& cb, const std::shared_ptr<engine::Object>& resource) {
  engine::Value arg = AsValue(resource);
  InvokeCallback(cb, std::span<const engine::Value>(&arg, 1), "ResourceManager.LoadAsync");
}
}  // namespace

// Writes both directions together: path to resource serves repeat loads, and resource to path lets
// UnLoad find the entry from the pointer alone.
void ResourceManager::Record(const std::string& path, const std::shared_ptr<engine::Object>& resource) {
  LoadPaths[path] = resource;
  LoadAssets[resource.get()] = path;
}

void ResourceManager::LoadAsync(const std::string& path, engine::Callback callback) {
  // For a cached path the callback runs before LoadAsync returns, so the caller must have its own
  // state ready before the call.
  if (auto it = LoadPaths.find(path); it != LoadPaths.end()) {
    CallWith(callback, it->second);
    return;
  }
  if (auto it = AsyncLoadingQueue.find(path); it != AsyncLoadingQueue.end()) {
    it->second->Action.push_back(std::move(callback));
    return;
  }
  auto r = std::make_shared<LoadingRequest>();
  r->Path = path;
  r->Request = engine::Resources::LoadAsync(path);
  r->Action.push_back(std::move(callback));
  AsyncLoadingQueue[path] = r;
}

void ResourceManager::Update() {
  // Callbacks may start loads of their own, or join a request of this pass: walk copies of the
  // queue and of each callback list. A callback that joins a request being served is served on
  // the next pass, so the request stays queued until its list is empty.
  auto queue = AsyncLoadingQueue;
  for (auto& [path, r] : queue) {
    if (!r->Request->isDone()) continue;
    auto resource = r->Request->asset();
    if (!resource) engine::Log::Warning("Cannot Load " + path + ": not found");
    // Moving the list out means a callback that asks for this same path appends to r->Action and
    // not to the vector being walked, which could reallocate under the loop.
    std::vector<engine::Callback> actions = std::move(r->Action);
    r->Action.clear();
    for (const auto& cb : actions) CallWith(cb, resource);
    // Cached only after the callbacks have run. Until then a callback's request for this path
    // still finds the queued request and joins it.
    if (resource) LoadPaths[path] = resource;
    if (r->Action.empty()) NeedRemoveLoadingQueue[path] = r;
  }
  // The pointer comparison removes an entry only while the queue still holds the very request that
  // was served, not another one under the same path.
  for (auto& [path, r] : NeedRemoveLoadingQueue)
    if (auto it = AsyncLoadingQueue.find(path); it != AsyncLoadingQueue.end() && it->second == r)
      AsyncLoadingQueue.erase(it);
  NeedRemoveLoadingQueue.clear();
}

// Returns a new instance made in this component's world on every successful call; what stays
// cached is the resource it was made from. A resource that is not a template is cached too, but
// gives null.
engine::GameObject* ResourceManager::LoadSync(const std::string& path) {
  std::shared_ptr<engine::Object> resource;
  if (auto it = LoadPaths.find(path); it != LoadPaths.end()) {
    resource = it->second;
  } else {
    resource = engine::Resources::Load(path);
    if (!resource) {
      engine::Log::Error("Cannot Load " + path + ": not found");
      return nullptr;
    }
    Record(path, resource);
  }
  auto* tpl = engine::Cast<engine::Template>(resource.get());
  return tpl ? tpl->Instantiate(world()) : nullptr;
}

std::shared_ptr<engine::Sprite> ResourceManager::LoadSprite(const std::string& path) {
  // A path already cached as another kind of resource fails the cast and gives null, with no
  // warning and no second load.
  if (auto it = LoadPaths.find(path); it != LoadPaths.end())
    return std::dynamic_pointer_cast<engine::Sprite>(it->second);
  auto sprite =
      std::dynamic_pointer_cast<engine::Sprite>(engine::Resources::Load(path, engine::AssetKind::Sprite));
  if (!sprite) {
    engine::Log::Warning("Cannot Load " + path + ": not found");
    return nullptr;
  }
  Record(path, sprite);
  return sprite;
}

void ResourceManager::UnLoad(engine::Object* resource) {
  auto it = LoadAssets.find(resource);
  if (!resource || it == LoadAssets.end()) return;
  // This copy keeps the resource alive while both entries go, so UnloadAsset still receives it.
  // The path is read through `it`, so LoadAssets must be erased last.
  auto held = LoadPaths[it->second];
  LoadPaths.erase(it->second);
  LoadAssets.erase(it);
  engine::Resources::UnloadAsset(held);
}

bool ResourceManager::FileExist(const std::string& path) { return ScriptFileExists(path); }

void ResourceManager::CreateTextFile(const std::string& path, const std::string& content) {
  WriteScriptTextFile(path, content);
}

std::string ResourceManager::LoadText(const std::string& path) { return BuiltinText(path); }

void ResourceManager::Reflect(engine::ClassBuilder<ResourceManager>& c) {
  c.Method("LoadAsync", &ResourceManager::LoadAsync);
  c.Method("LoadSync", &ResourceManager::LoadSync);
  c.Method("LoadSprite", &ResourceManager::LoadSprite);
  c.Method("UnLoad", &ResourceManager::UnLoad);
  c.Method("FileExist", &ResourceManager::FileExist);
  c.Method("CreateTextFile", &ResourceManager::CreateTextFile);
  c.Method("LoadText", &ResourceManager::LoadText);
}

}  // namespace Kelmora
