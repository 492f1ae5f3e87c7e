/*
 * Loads templates and sprites out of bundles by route for scripts, and shares one tracked asset
 * per route. A load looks in AssetCache first; on a miss it has the bundle manager open the
 * bundle, loads the asset, caches a tracker and links it to the bundle's container. The returned
 * instance becomes a holder in the tracker; for sprites the passed object does. The timed clean
 * pass drops trackers without live holders, which lets their bundles close. While RequestCache has
 * entries for running loads, the bundle manager puts off its recycling.
 */
#include "assets/asset_manager.h"

#include <malloc.h>

#include "assets/bundle_manager.h"
#include "assets/script_files.h"
#include "assets/ui_dynamic.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/callbacks.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(AssetManager, "Kelmora.AssetManager")

namespace {

// False until the facade and its const manager exist. LoadAsync asks this before it looks in the
// cache, the other bundle loads only after a miss.
bool ReleaseStart() {
  auto* f = GameFacade::Instance();
  auto* c = f ? f->GetConstManager() : nullptr;
  return c && c->LoadFromBundle;
}

BundleManager* Bundles() {
  auto* f = GameFacade::Instance();
  return f ? f->GetBundleManager() : nullptr;
}

void CollectLua() {
  auto* f = GameFacade::Instance();
  if (auto* lua = f ? f->GetLuaManager() : nullptr) lua->LuaGC();
}

}  // namespace

void AssetManager::Awake() { _LastTimeStamp = world().clock().RealSeconds(); }

void AssetManager::Call(const engine::Callback& cb, engine::GameObject* instance) {
  engine::Value arg(instance);
  InvokeCallback(cb, std::span<const engine::Value>(&arg, 1), "AssetManager.LoadAsync");
}

// Callers look in AssetCache first, because this replaces whatever tracker the route had, and its
// holders would no longer be counted. The link to the container keeps Recycle from closing the
// bundle until the tracker is trashed.
std::shared_ptr<AssetTracker> AssetManager::Track(const std::string& route, engine::AssetKind kind,
                                                  const std::string& asset_route) {
  auto* bundles = Bundles();
  auto container = bundles ? bundles->LoadSync(route) : nullptr;
  if (!container) return nullptr;
  auto asset = container->Load(asset_route, kind);
  if (!asset) {
    engine::Log::WarningF("AssetManager: bundle '{}' holds no {} for '{}'",
                          container->bundle() ? container->bundle()->name() : "", engine::AssetKindName(kind),
                          asset_route);
    return nullptr;
  }
  auto tracker = std::make_shared<AssetTracker>(route, asset);
  AssetCache[route] = tracker;
  container->AddLinkedAsset(tracker);
  return tracker;
}

engine::GameObject* AssetManager::LoadSync(const std::string& route) {
  if (auto it = AssetCache.find(route); it != AssetCache.end()) return it->second->AddReference();
  if (!ReleaseStart()) return nullptr;
  auto tracker = Track(route, engine::AssetKind::Template, route);
  return tracker ? tracker->AddReference() : nullptr;
}

// On a cache hit the callback runs before this returns, otherwise LoadAsyncTask runs it. Opening
// the bundle is synchronous; only the asset load is awaited. If the bundle or the request cannot
// be had, the callback is not run.
void AssetManager::LoadAsync(const std::string& route, engine::Callback callback) {
  if (!ReleaseStart()) return;
  if (auto it = AssetCache.find(route); it != AssetCache.end()) {
    Call(callback, it->second->AddReference());
    return;
  }
  // A request for a route still loading joins the first one: two calls give one asset load and two
  // callbacks.
  if (auto it = RequestCache.find(route); it != RequestCache.end()) {
    it->second->AddCallback(std::move(callback));
    return;
  }
  auto* bundles = Bundles();
  auto container = bundles ? bundles->LoadSync(route) : nullptr;
  if (!container) return;
  auto load = container->LoadAsync(route, engine::AssetKind::Template);
  if (!load) return;
  auto request = std::make_shared<AssetLoadRequest>(route);
  request->AddCallback(std::move(callback));
  // Registered before the coroutine starts, since LoadAsyncTask finds its callbacks here.
  RequestCache[route] = request;
  StartCoroutine(LoadAsyncTask(route, container, load));
}

engine::Task AssetManager::LoadAsyncTask(std::string route, std::shared_ptr<BundleContainer> container,
                                         std::shared_ptr<engine::AssetBundleRequest> load) {
  auto wait = engine::WaitDone(load.get());
  co_await wait;
  auto request = RequestCache[route];
  std::shared_ptr<AssetTracker> tracker;
  if (auto it = AssetCache.find(route); it != AssetCache.end()) {
    tracker = it->second;  // a synchronous load got there first: keep its holders
  } else if (auto asset = load->asset()) {
    tracker = std::make_shared<AssetTracker>(route, asset);
    AssetCache[route] = tracker;
    container->AddLinkedAsset(tracker);
  } else {
    engine::Log::WarningF("AssetManager: bundle '{}' holds no template for '{}'",
                          container->bundle() ? container->bundle()->name() : "", route);
  }
  if (tracker && request) {
    // Callbacks may start loads of their own: work on a copy.
    auto callbacks = request->GetCallbacks();
    // Each callback gets an instance of its own. The tracker is already in AssetCache, so a
    // callback asking for the same route is served at once instead of joining this request, whose
    // list is about to be cleared.
    for (const auto& cb : callbacks) Call(cb, tracker->AddReference());
  }
  if (request) request->Clear();
  RequestCache.erase(route);
}

engine::GameObject* AssetManager::LoadLocal(const std::string& route) {
  auto asset = engine::Resources::Load(route, engine::AssetKind::Template);
  auto* tpl = engine::Cast<engine::Template>(asset.get());
  if (!tpl) {
    engine::Log::WarningF("AssetManager: no built-in template '{}'", route);
    return nullptr;
  }
  return tpl->Instantiate(world());
}

UIDynamic* AssetManager::AtlasOf(AssetTracker& tracker) {
  auto* tpl = engine::Cast<engine::Template>(tracker.asset_gone() ? nullptr : tracker.asset().get());
  engine::GameObject* proto = tpl ? tpl->Prototype(world()) : nullptr;
  auto* atlas = proto ? proto->GetComponent<UIDynamic>() : nullptr;
  if (!atlas) engine::Log::WarningF("AssetManager: '{}' is not an atlas template", tracker.route());
  return atlas;
}

// Generate runs only when the route is first tracked. That call returns an empty object named
// after the route, and while it lives the atlas counts as held.
engine::GameObject* AssetManager::LoadAtlas(const std::string& route) {
  if (auto it = AssetCache.find(route); it != AssetCache.end()) return it->second->AddReference();
  if (!ReleaseStart()) return nullptr;
  auto tracker = Track(route, engine::AssetKind::Template, route);
  if (!tracker) return nullptr;
  if (auto* atlas = AtlasOf(*tracker)) atlas->Generate();
  return tracker->AddAtlasRef(route);
}

std::shared_ptr<engine::Sprite> AssetManager::LoadSprite(const std::string& route, engine::GameObject* gloo) {
  if (route.empty()) return nullptr;
  std::vector<std::string> parts;
  for (size_t s = 0, e; s <= route.size(); s = e + 1) {
    e = route.find('/', s);
    if (e == std::string::npos) e = route.size();
    parts.push_back(route.substr(s, e - s));
  }
  if (parts.size() < 2) {
    engine::Log::WarningF("AssetManager: icon route '{}' needs a folder and a sprite name", route);
    return nullptr;
  }
  // Only the last two parts matter: 'Bag/Item/sword' asks the atlas 'Prefab/Icon/Item_Icon' for
  // the sprite 'sword'.
  std::string atlas_route = "Prefab/Icon/" + parts[parts.size() - 2] + "_Icon";
  std::shared_ptr<AssetTracker> tracker;
  if (auto it = AssetCache.find(atlas_route); it != AssetCache.end()) {
    tracker = it->second;
    tracker->AddGloo(gloo);
  } else {
    if (!ReleaseStart()) return nullptr;
    tracker = Track(atlas_route, engine::AssetKind::Template, atlas_route);
    if (!tracker) return nullptr;
    tracker->AddGloo(gloo);
    if (auto* atlas = AtlasOf(*tracker)) atlas->Generate();
  }
  auto* atlas = AtlasOf(*tracker);
  return atlas ? atlas->Get(parts.back()) : nullptr;
}

// NoAtlasRef leads from an object back to the routes it holds, so UnloadNoAtlasSpriteByGloo need
// not search every tracker.
void AssetManager::AddUniqueNoAtlas(engine::GameObject* gloo, const std::string& route) {
  if (!gloo) return;
  auto& routes = NoAtlasRef[gloo->GetInstanceID()];
  if (std::find(routes.begin(), routes.end(), route) == routes.end()) routes.push_back(route);
}

std::shared_ptr<engine::Sprite> AssetManager::LoadNoAtlasSprite(const std::string& route,
                                                                engine::GameObject* gloo) {
  if (route.empty()) return nullptr;
  if (auto it = AssetCache.find(route); it != AssetCache.end()) {
    it->second->AddGloo(gloo);
    AddUniqueNoAtlas(gloo, route);
    // LoadSync caches templates under the same kind of key, so a cached asset may not be a sprite
    // and is checked here. After a fresh Track the type is known, as the sprite kind was asked
    // for.
    auto sprite = std::dynamic_pointer_cast<engine::Sprite>(it->second->asset());
    if (!sprite) engine::Log::WarningF("AssetManager: '{}' is not a sprite", route);
    return sprite;
  }
  if (!ReleaseStart()) return nullptr;
  auto tracker = Track(route, engine::AssetKind::Sprite, route);
  if (!tracker) return nullptr;
  tracker->AddGloo(gloo);
  AddUniqueNoAtlas(gloo, route);
  return std::static_pointer_cast<engine::Sprite>(tracker->asset());
}

// Only takes the object off the trackers; a sprite left without holders stays loaded until a clean
// pass. Routes whose tracker is already gone are skipped.
void AssetManager::UnloadNoAtlasSpriteByGloo(engine::GameObject* gloo) {
  if (!gloo) return;
  auto it = NoAtlasRef.find(gloo->GetInstanceID());
  if (it == NoAtlasRef.end()) return;
  for (const auto& route : it->second)
    if (auto t = AssetCache.find(route); t != AssetCache.end()) t->second->RemoveGloo(gloo);
  it->second.clear();
}

// The order matters: trackers are trashed first, so that containers can shed them and bundles can
// be found empty; then Lua is collected; last, the engine unloads what nothing references,
// including what the earlier steps let go.
void AssetManager::Clean() {
  // Erasing inside the loop would invalidate its iterator, so the trackers are gathered first.
  std::vector<std::shared_ptr<AssetTracker>> dropped;
  for (auto& [route, tracker] : AssetCache) {
    if (tracker->RefCount() != 0) continue;
    tracker->ClearGloo();
    if (tracker->asset_gone()) engine::Log::Error("Try To Delete Null Asset " + route);
    dropped.push_back(tracker);
  }
  for (const auto& tracker : dropped) {
    AssetCache.erase(tracker->route());
    // A single sprite is unloaded by itself only when nothing but this tracker uses it: the same
    // sprite may sit in live instances (a template's reference, a field a script set), which must
    // not see it vanish. Otherwise it goes once its last user lets go (step 5).
    if (!tracker->asset_gone() && !engine::Cast<engine::Template>(tracker->asset().get()) &&
        engine::Assets::OwnersOutsideCaches(tracker->asset()) <= 1)
      tracker->asset()->MarkUnloaded();
    // Comes after the owner check, which allows for this tracker's own reference.
    tracker->MarkAsTrashed();
  }
  if (auto* bundles = Bundles()) bundles->Recycle();
  CollectLua();
  engine::Assets::UnloadUnusedAssets();
}

void AssetManager::Recycle() {
  Clean();
  malloc_trim(0);
}

void AssetManager::LightRecycle() { CollectLua(); }

void AssetManager::Print() {
  std::string text;
  for (auto& [route, tracker] : AssetCache) {
    // RefCount sheds destroyed holders, so the list printed below is already pruned.
    int count = tracker->RefCount();
    if (count == 0) continue;
    text += "ROUTE: " + route + " " + std::to_string(count) + "\n";
    for (const auto& h : tracker->GetReferences()) text += " " + (h ? h->name() : std::string()) + " ";
    text += "\n";
  }
  const std::string bar(47, '#');
  engine::Log::Info(bar);
  engine::Log::Info(text);
  engine::Log::Info(bar);
}

void AssetManager::Update() {
  double now = world().clock().RealSeconds();
  // Strictly more than the interval: after a pass at 100 seconds nothing happens at 160.0, and a
  // pass runs at 160.5. A Recycle called by a script leaves the stamp alone, so it does not delay
  // the timed pass.
  if (now - _LastTimeStamp > CLEAN_INTERVAL) {
    engine::Log::Info("===== CLEAN =====");
    Clean();
    _LastTimeStamp = now;
  }
}

// Recycle spares trackers that still have live holders, so the cache is emptied afterwards and the
// unload runs again for the assets those trackers held.
void AssetManager::OnApplicationQuit() {
  Recycle();
  AssetCache.clear();
  CollectLua();
  malloc_trim(0);
  engine::Assets::UnloadUnusedAssets();
}

bool AssetManager::FileExist(const std::string& path) { return ScriptFileExists(path); }
void AssetManager::DeleteFile(const std::string& path) { DeleteScriptFile(path); }
void AssetManager::CreateTextFile(const std::string& path, const std::string& content) {
  WriteScriptTextFile(path, content);
}
std::string AssetManager::LoadText(const std::string& path) { return BuiltinText(path); }

// RequestCache reads as a fresh array of the routes still loading, not as the map itself.
void AssetManager::Reflect(engine::ClassBuilder<AssetManager>& c) {
  c.Field("IsDebugMode", &AssetManager::IsDebugMode);
  c.Property("RequestCache", [](AssetManager& m) {
    engine::ValueArray routes;
    for (const auto& [route, r] : m.RequestCache) routes.push_back(route);
    return engine::Value(std::move(routes));
  });
  c.Method("LoadSync", &AssetManager::LoadSync);
  c.Method("LoadAsync", &AssetManager::LoadAsync);
  c.Method("LoadLocal", &AssetManager::LoadLocal);
  c.Method("LoadAtlas", &AssetManager::LoadAtlas);
  c.Method("LoadSprite", &AssetManager::LoadSprite);
  c.Method("LoadNoAtlasSprite", &AssetManager::LoadNoAtlasSprite);
  c.Method("UnloadNoAtlasSpriteByGloo", &AssetManager::UnloadNoAtlasSpriteByGloo);
  c.Method("Recycle", &AssetManager::Recycle);
  c.Method("LightRecycle", &AssetManager::LightRecycle);
  c.Method("Print", &AssetManager::Print);
  c.Method("FileExist", &AssetManager::FileExist);
  c.Method("DeleteFile", &AssetManager::DeleteFile);
  c.Method("CreateTextFile", &AssetManager::CreateTextFile);
  c.Method("LoadText", &AssetManager::LoadText);
}

}  // namespace Kelmora
