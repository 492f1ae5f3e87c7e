/*
 * Counts who still uses a loaded asset through handles to scene objects, so no holder has to sign
 * off: a destroyed object simply stops counting. Each way of adding a holder goes through Hold,
 * and RefCount prunes before it counts, which is how the clean pass learns that an asset is free.
 */
#include "assets/asset_tracker.h"

#include <algorithm>

#include "engine/assets/assets.h"
#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(AssetTracker, "Kelmora.AssetTracker")
ENGINE_DEFINE_TYPE(AssetLoadRequest, "Kelmora.AssetLoadRequest")

AssetTracker::AssetTracker(std::string route, std::shared_ptr<engine::Object> asset)
    : _asset(std::move(asset)), _route(std::move(route)) {}

// An object whose destruction has only been requested counts as gone already, so it cannot keep
// its asset for another pass.
void AssetTracker::DropDestroyed() {
  std::erase_if(_references, [](const engine::Handle<engine::GameObject>& h) {
    engine::GameObject* g = h.get();
    return !g || g->destroy_requested();
  });
}

void AssetTracker::Hold(engine::Handle<engine::GameObject> holder) {
  // Erasing keeps the capacity: a full list of 8 with 5 destroyed shrinks to 3, and the push then
  // needs no reallocation.
  if (_references.size() == _references.capacity()) DropDestroyed();
  _references.push_back(std::move(holder));
}

int AssetTracker::RefCount() {
  DropDestroyed();
  return int(_references.size());
}

// Without a template or a current world a null handle is stored; the next prune removes it, so it
// never counts.
engine::GameObject* AssetTracker::AddReference() {
  engine::GameObject* go = nullptr;
  auto* tpl = engine::Cast<engine::Template>(asset_gone() ? nullptr : _asset.get());
  if (tpl && engine::World::Current()) go = tpl->Instantiate(*engine::World::Current());
  Hold(engine::Handle<engine::GameObject>(go));
  return go;
}

engine::GameObject* AssetTracker::AddAtlasRef(const std::string& tag) {
  engine::World* world = engine::World::Current();
  if (!world) return nullptr;
  engine::GameObject* go = world->CreateGameObject(tag);
  go->set_dont_destroy_on_load(true);
  Hold(engine::Handle<engine::GameObject>(go));
  return go;
}

void AssetTracker::AddGloo(engine::GameObject* gloo) {
  engine::Handle<engine::GameObject> h(gloo);
  // One object showing several sprites of an atlas is one holder, so a single RemoveGloo releases
  // it.
  if (std::find(_references.begin(), _references.end(), h) == _references.end()) Hold(std::move(h));
}

void AssetTracker::RemoveGloo(engine::GameObject* gloo) {
  if (!gloo) return;
  engine::Handle<engine::GameObject> h(gloo);
  auto it = std::find(_references.begin(), _references.end(), h);
  if (it != _references.end()) _references.erase(it);
}

void AssetTracker::Reflect(engine::ClassBuilder<AssetTracker>& c) {
  c.Property("RefCount", [](AssetTracker& t) { return t.RefCount(); });
  c.Method("AddReference", &AssetTracker::AddReference);
  c.Method("AddAtlasRef", &AssetTracker::AddAtlasRef);
  c.Method("AddGloo", &AssetTracker::AddGloo);
  c.Method("RemoveGloo", &AssetTracker::RemoveGloo);
  c.Method("ClearGloo", &AssetTracker::ClearGloo);
  c.Method("MarkAsTrashed", &AssetTracker::MarkAsTrashed);
  c.Property("_Trashed", [](AssetTracker& t) { return t.trashed(); });
  c.Property("_route", [](AssetTracker& t) { return t.route(); });
}

void AssetLoadRequest::Reflect(engine::ClassBuilder<AssetLoadRequest>& c) {
  c.Property("_route", [](AssetLoadRequest& r) { return r.route(); });
  c.Method("AddCallback", &AssetLoadRequest::AddCallback);
  c.Method("Clear", &AssetLoadRequest::Clear);
}

}  // namespace Kelmora
