/*
 * Opens bundles by route and decides when they may close. LoadSearcher fills the route table and
 * Init reads the manifest; both come before LoadSync, which resolves a route and opens its bundle
 * together with the dependencies. An open bundle is held by linked asset trackers and by the names
 * of bundles that depend on it; once both lists are empty, Recycle may release it, which in turn
 * unlinks it from its own dependencies. Scene bundles live in a separate cache, keyed by scene
 * name, but link their dependencies in the same way.
 */
#include "assets/bundle_manager.h"

#include <algorithm>
#include <filesystem>

#include "assets/asset_manager.h"
#include "assets/route_table.h"
#include "engine/assets/url_request.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "files/file_utility.h"
#include "host/const_manager.h"
#include "host/game_facade.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(BundleManager, "Kelmora.BundleManager")

double BundleManager::RECYCLE_TIME = 1200.0;

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}
// A copy in the persistent folder wins over the packaged one wherever a path is chosen.
std::string UpdatedCopy(const std::string& bundle) {
  return BundleManager::GetPersistentPath() + "/AssetBundles/" + bundle;
}
std::string PackagedCopy(const std::string& bundle) {
  return BundleManager::GetStreamingPath() + "AssetBundles/" + bundle;
}
bool LoadFromBundle() {
  auto* f = GameFacade::Instance();
  auto* c = f ? f->GetConstManager() : nullptr;
  return c && c->LoadFromBundle;
}

}  // namespace

// ---- BundleRoute

std::optional<std::string> BundleRoute::GetBundlePath() const {
  // The packaged copy is not looked for on disk: the route's flag alone says whether it exists, so
  // a wrong flag shows up only when the bundle is opened.
  if (std::string p = UpdatedCopy(_bundle_name); FileExists(p)) return p;
  if (_exist_streaming) return PackagedCopy(_bundle_name);
  engine::Log::Error("AssetBundle Not Exist " + _bundle_name);
  return std::nullopt;
}

std::optional<std::string> BundleRoute::GetWWWBundlePath() const {
  if (std::string p = UpdatedCopy(_bundle_name); FileExists(p)) return "file://" + p;
  if (_exist_streaming) return PackagedCopy(_bundle_name);
  engine::Log::Error("AssetBundle Not Exist " + _bundle_name);
  return std::nullopt;
}

// ---- BundleContainer

std::string BundleContainer::AssetName(const std::string& route) {
  // Bundles are asked by the last path part: 'Prefab/Icon/Item_Icon' becomes 'Item_Icon', and a
  // route without a separator stays whole.
  auto at = route.find_last_of("/\\");
  return at == std::string::npos ? route : route.substr(at + 1);
}

std::shared_ptr<engine::Object> BundleContainer::Load(const std::string& route,
                                                      std::optional<engine::AssetKind> kind) {
  return _bundle ? _bundle->LoadAsset(AssetName(route), kind) : nullptr;
}

std::shared_ptr<engine::Sprite> BundleContainer::LoadSprite(const std::string& route) {
  return std::static_pointer_cast<engine::Sprite>(Load(route, engine::AssetKind::Sprite));
}

std::shared_ptr<engine::AssetBundleRequest> BundleContainer::LoadAsync(
    const std::string& route, std::optional<engine::AssetKind> kind) {
  return _bundle ? _bundle->LoadAssetAsync(AssetName(route), kind) : nullptr;
}

void BundleContainer::AddRefCount(const std::string& bundle_name) {
  // The list is a set of dependents' names, not a counter: linking the same dependent twice is
  // undone by one RemoveRefCount.
  if (std::find(_Dependented.begin(), _Dependented.end(), bundle_name) == _Dependented.end())
    _Dependented.push_back(bundle_name);
}

void BundleContainer::RemoveRefCount(const std::string& bundle_name) {
  std::erase(_Dependented, bundle_name);
}

void BundleContainer::DropTrashed() {
  std::erase_if(_linked_assets, [](const std::shared_ptr<AssetTracker>& t) { return t->trashed(); });
}

void BundleContainer::AddLinkedAsset(std::shared_ptr<AssetTracker> tracker) {
  DropTrashed();
  _linked_assets.push_back(std::move(tracker));
}

bool BundleContainer::CheckEmpty() {
  // Trashed trackers are shed first, so a bundle can close in the same clean pass that trashed its
  // last asset.
  DropTrashed();
  return _linked_assets.empty() && _Dependented.empty();
}

void BundleContainer::Dispose(bool unloadAll) {
  if (_bundle) _bundle->Unload(unloadAll);
  _bundle.reset();
}

// ---- BundleManager

std::string BundleManager::GetPersistentPath() { return engine::Application::persistentDataPath(); }
std::string BundleManager::GetStreamingPath() { return engine::Application::streamingAssetsPath() + "/"; }

// Used for dependencies and the index, which are opened by bundle name rather than by route, so no
// flag is consulted; a missing packaged file surfaces as the error of LoadFromFile.
std::string BundleManager::GetBundlePath(const std::string& bundle_name) {
  std::string p = UpdatedCopy(bundle_name);
  return FileExists(p) ? p : PackagedCopy(bundle_name);
}

const BundleRoute* BundleManager::FindRoute(const std::string& route) const {
  auto it = _RouteSearcher.find(route);
  return it == _RouteSearcher.end() ? nullptr : &it->second;
}

engine::Task BundleManager::LoadSearcher() {
  std::string persistent = GetPersistentPath() + "/" + MATCHER_PATH;
  std::string url =
      FileExists(persistent) ? "file:///" + persistent : FileUtility::StreamingPath() + MATCHER_PATH;
  auto request = engine::UrlRequest::Get(url);
  auto wait = engine::WaitDone(request.get());
  co_await wait;
  if (!request->error().empty()) engine::Log::Error("Reading " + url + " Error " + request->error());
  std::vector<std::string> errors;
  // A failed read is only logged; parsing goes on with whatever text there is. Flag 1 in a line
  // marks a bundle as present in the package.
  for (auto& line : ParseRouteTable(request->text(), &errors))
    _RouteSearcher.emplace(line.route, BundleRoute(line.route, line.bundle, line.flag == 1));
  for (const auto& e : errors) engine::Log::ErrorF("Reading {}: {}", url, e);
}

// A failure is kept in _ManifestError, because an unknown dependency list must not pass for an
// empty one: OpenDependencies refuses to work while it is set. When bundles are off, nothing is
// read here and Dependencies gives empty lists.
void BundleManager::Init() {
  if (LoadFromBundle()) {
    _ManifestError.clear();
    std::string path = GetBundlePath("AssetBundles");
    std::string error;
    auto bundle = engine::AssetBundle::LoadFromFile(path, &error);
    if (!bundle) {
      engine::Log::Error(error);
      _ManifestError = "the bundle index cannot be opened (" + error + ")";
    } else {
      _Manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(
          bundle->LoadAsset("AssetBundleManifest", engine::AssetKind::Manifest));
      if (!_Manifest) {
        engine::Log::ErrorF("Failed to load the bundle manifest from '{}'", path);
        _ManifestError = "the bundle index '" + path + "' holds no readable manifest";
      }
      // The manifest stays loaded; the index bundle itself is not needed any more.
      bundle->Unload(false);
    }
  }
  // Recycling is measured from here: with Init at 5 seconds and the default RECYCLE_TIME, Recycle
  // closes nothing before 1205.
  _Last_Recycle_Stamp = world().clock().RealSeconds();
}

const std::vector<std::string>& BundleManager::Dependencies(const std::string& bundle) const {
  static const std::vector<std::string> none;
  return _Manifest ? _Manifest->GetAllDependencies(bundle) : none;
}

std::shared_ptr<BundleContainer> BundleManager::Open(const std::string& bundle_name, const std::string& path,
                                                     std::string* error) {
  auto bundle = engine::AssetBundle::LoadFromFile(path, error);
  if (!bundle) return nullptr;
  auto c = std::make_shared<BundleContainer>(path, bundle);
  _BundleCache[bundle_name] = c;
  return c;
}

// Links bundle_name to each bundle the manifest lists for it, opening those not yet in the cache.
// It makes one pass over that list and does not recurse. The error pointer must not be null;
// opened_out may be, and is filled only on success.
bool BundleManager::OpenDependencies(const std::string& bundle_name, std::string* error,
                                     std::vector<std::string>* opened_out) {
  if (!_ManifestError.empty()) {
    *error = "its dependencies are unknown: " + _ManifestError;
    return false;
  }
  std::vector<std::string> opened;
  for (const auto& dep : Dependencies(bundle_name)) {
    auto it = _BundleCache.find(dep);
    std::shared_ptr<BundleContainer> c = it != _BundleCache.end() ? it->second : nullptr;
    if (!c) {
      std::string path = GetBundlePath(dep), why;
      c = Open(dep, path, &why);
      if (!c) {
        *error = "its dependency '" + dep + "' (" + path + ") cannot be opened: " + why;
        // Say A was open, B was opened here and C fails: A and B lose their link, but only B can
        // close, as only B is in opened.
        ReleaseDependencies(bundle_name, opened);
        return false;
      }
      opened.push_back(dep);
    }
    c->AddRefCount(bundle_name);
  }
  if (opened_out) *opened_out = std::move(opened);
  return true;
}

// Undoes a load that failed half-way: the ref links naming the dependent go, and of the
// dependencies it opened those that nothing else holds close again.
void BundleManager::ReleaseDependencies(const std::string& bundle_name,
                                        const std::vector<std::string>& opened) {
  for (const auto& dep : Dependencies(bundle_name))
    if (auto it = _BundleCache.find(dep); it != _BundleCache.end()) it->second->RemoveRefCount(bundle_name);
  // Newest first. Bundles that were open before the failed load are left to Recycle, even if they
  // are empty now.
  for (auto it = opened.rbegin(); it != opened.rend(); ++it)
    if (auto c = _BundleCache.find(*it); c != _BundleCache.end() && c->second->CheckEmpty()) Release(*it);
}

std::shared_ptr<BundleContainer> BundleManager::LoadSync(const std::string& route_path) {
  const BundleRoute* route = FindRoute(route_path);
  if (!route) {
    engine::Log::Error("<color=red>AssetBundle Route Not Found: " + route_path + "</color>");
    return nullptr;
  }
  const std::string& name = route->GetBundleName();
  if (auto it = _BundleCache.find(name); it != _BundleCache.end()) return it->second;
  auto path = route->GetBundlePath();
  if (!path) return nullptr;
  if (!_ManifestError.empty()) {
    // Without the index no bundle can be opened whole.
    engine::Log::ErrorF("Failed to open bundle '{}' ({}): its dependencies are unknown: {}", name, *path,
                        _ManifestError);
    return nullptr;
  }
  std::string error;
  auto container = Open(name, *path, &error);
  if (!container) {
    engine::Log::Error(error);
    return nullptr;
  }
  if (!OpenDependencies(name, &error)) {
    // A bundle without its dependencies would give half-built assets: none of it stays open.
    Release(name);
    engine::Log::ErrorF("Failed to open bundle '{}' ({}): {}", name, *path, error);
    return nullptr;
  }
  return container;
}

// A running asset load uses a container that may have no linked tracker yet, so CheckEmpty alone
// could let a bundle close in mid-load.
bool BundleManager::LoadsInFlight() const {
  auto* f = GameFacade::Instance();
  auto* assets = f ? f->GetAssetManager() : nullptr;
  return assets && !assets->RequestCache.empty();
}

void BundleManager::Dispose(const std::string& bundle_name) {
  auto it = _BundleCache.find(bundle_name);
  if (it == _BundleCache.end()) return;
  it->second->Dispose(true);
  _BundleCache.erase(it);
}

void BundleManager::Recycle() {
  if (LoadsInFlight()) {
    _DelayRecycle = true;
    return;
  }
  if (world().clock().RealSeconds() - _Last_Recycle_Stamp < RECYCLE_TIME) return;
  // Release erases from the cache and goes on using the name after that, so it is given copied
  // names, not the map's own keys.
  std::vector<std::string> empty;
  for (auto& [name, c] : _BundleCache)
    if (c->CheckEmpty()) empty.push_back(name);
  for (const auto& name : empty) {
    if (!Release(name)) continue;
    // Dependents go before their own dependencies, so sweep until nothing more is freed.
    const auto& deps = Dependencies(name);
    // With dependencies A and B, where B itself needs A and nothing else holds them: the first
    // pass keeps A and frees B, the second frees A, the third frees nothing and ends the loop.
    for (bool freed = true; freed;) {
      freed = false;
      for (const auto& dep : deps) {
        auto it = _BundleCache.find(dep);
        // Release stands left of the ||, so it runs even when freed is already true.
        if (it != _BundleCache.end() && it->second->CheckEmpty() && !NeededByOpenBundle(dep))
          freed = Release(dep) || freed;
      }
    }
  }
}

// Unloads an open bundle and removes the ref links naming it from its dependencies: a bundle
// unloaded as someone's dependency must not keep its own dependencies linked forever.
bool BundleManager::Release(const std::string& bundle_name) {
  if (!_BundleCache.count(bundle_name)) return false;
  Dispose(bundle_name);
  for (const auto& dep : Dependencies(bundle_name))
    if (auto it = _BundleCache.find(dep); it != _BundleCache.end()) it->second->RemoveRefCount(bundle_name);
  return true;
}

// A bundle first opened as another's dependency links nothing to its own dependencies, so their
// ref links alone can run out while it is still open; the manifest still says it needs them.
bool BundleManager::NeededByOpenBundle(const std::string& bundle_name) const {
  auto needs = [&](const std::string& open) {
    const auto& deps = Dependencies(open);
    return std::find(deps.begin(), deps.end(), bundle_name) != deps.end();
  };
  for (const auto& [name, c] : _BundleCache)
    if (needs(name)) return true;
  // The key here is the scene, not the bundle, so the manifest is asked with the bundle's own
  // name.
  for (const auto& [scene, b] : _SceneCache)
    if (needs(b->name())) return true;
  return false;
}

// Makes up for a Recycle put off during loads. The flag is cleared even if RECYCLE_TIME has not
// passed yet; the next clean pass calls Recycle again.
void BundleManager::Update() {
  if (_DelayRecycle && !LoadsInFlight()) {
    Recycle();
    _DelayRecycle = false;
  }
}

// The error text is written after suspensions, so what the pointer refers to must outlive the
// task. It stays untouched on success, and also when the scene has no route, where the task just
// ends a frame later.
engine::Task BundleManager::LoadScene(std::string scene_name, std::string* error) {
  _load_unload_scene_rec.push_back("Load " + scene_name + " | " + std::to_string(_SceneCache.size()) + ">");
  const BundleRoute* route = FindRoute("Scenes/" + scene_name);
  if (!route) {
    co_await engine::NextFrame();
    co_return;
  }
  std::string bundle_name = route->GetBundleName(), why;
  auto fail = [&](const std::string& text) {
    why = "Failed to load the bundle '" + bundle_name + "' of scene '" + scene_name + "': " + text;
    engine::Log::Error(why);
    if (error) *error = why;
  };
  std::vector<std::string> opened;
  // Done before the download: the links keep Recycle from closing these bundles while the request
  // is awaited, as LoadsInFlight does not see scene loads. On failure OpenDependencies has already
  // undone its own work.
  if (std::string dep_error; !OpenDependencies(bundle_name, &dep_error, &opened)) {
    fail(dep_error);
    co_await engine::NextFrame();
    co_return;
  }
  std::string line = "=== LOAD SCENE === " + scene_name + " " + std::to_string(_SceneCache.size());
  for (const auto& [name, b] : _SceneCache) line += name + " + ";
  line += " ";
  for (const auto& r : _load_unload_scene_rec) line += r;
  engine::Log::Info(line);
  std::shared_ptr<engine::AssetBundle> bundle;
  if (auto url = route->GetWWWBundlePath()) {
    auto request = engine::UrlRequest::Get(*url);
    auto wait = engine::WaitDone(request.get());
    co_await wait;
    bundle = request->assetBundle();
    if (!request->error().empty()) engine::Log::Error("Bundle Error " + request->error());
    if (!bundle) fail(request->error().empty() ? "it holds no bundle (" + *url + ")" : request->error());
  } else {
    fail("no updated copy exists and its route says the package has none");
  }
  // A bundle that arrived keeps its dependency links until UnloadScene; without one they are taken
  // back here, so they cannot hold the dependencies open for nothing.
  if (bundle)
    _SceneCache[scene_name] = bundle;
  else
    ReleaseDependencies(bundle_name, opened);
  co_await engine::NextFrame();
}

// Removing the links does not close the dependencies; a later Recycle does that once they are
// empty.
void BundleManager::UnloadScene(const std::string& scene_name) {
  _load_unload_scene_rec.push_back("Unload " + scene_name + " | " + std::to_string(_SceneCache.size()) + ">");
  auto it = _SceneCache.find(scene_name);
  if (it == _SceneCache.end()) return;
  it->second->Unload(true);
  _SceneCache.erase(it);
  if (const BundleRoute* route = FindRoute("Scenes/" + scene_name)) {
    for (const auto& dep : Dependencies(route->GetBundleName()))
      if (auto c = _BundleCache.find(dep); c != _BundleCache.end())
        c->second->RemoveRefCount(route->GetBundleName());
  }
}

// Closes everything regardless of links and trackers; a tracker that outlives this reports
// asset_gone for an asset unloaded with its bundle.
void BundleManager::OnDestroy() {
  for (auto& [name, c] : _BundleCache) c->Dispose(true);
  _BundleCache.clear();
  for (auto& [name, b] : _SceneCache) b->Unload(true);
  _SceneCache.clear();
}

}  // namespace Kelmora
