#pragma once
// One loaded asset and the scene objects (holders) whose life keeps it loaded.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/value.h"

namespace Kelmora {

class AssetTracker : public engine::Object {
  ENGINE_OBJECT(AssetTracker, engine::Object)

 public:
  AssetTracker() = default;
  AssetTracker(std::string route, std::shared_ptr<engine::Object> asset);

  // Drops destroyed holders (last to first), then counts the rest.
  int RefCount();
  // A new instance of the template, held; null when the asset is not a template.
  engine::GameObject* AddReference();
  // A new empty object named `tag` that survives scene loads, held.
  engine::GameObject* AddAtlasRef(const std::string& tag);
  void AddGloo(engine::GameObject* gloo);
  void RemoveGloo(engine::GameObject* gloo);
  void ClearGloo() { std::vector<engine::Handle<engine::GameObject>>().swap(_references); }
  const std::vector<engine::Handle<engine::GameObject>>& GetReferences() const { return _references; }
  const std::vector<engine::Handle<engine::GameObject>>& GetGlooRefs() const { return _references; }
  // A trashed tracker lets go of its asset, so the engine's unload of unreferenced assets can
  // free it before its bundle's container forgets the tracker.
  // It lets go of its holders' handles too: each one keeps a destroyed object's liveness slot.
  void MarkAsTrashed() {
    _Trashed = true;
    _asset.reset();
    ClearGloo();
  }
  bool trashed() const { return _Trashed; }

  const std::shared_ptr<engine::Object>& asset() const { return _asset; }
  const std::string& route() const { return _route; }
  // The asset was unloaded under the tracker (its bundle went with all its assets).
  bool asset_gone() const { return !_asset || _asset->unloaded(); }

  static void Reflect(engine::ClassBuilder<AssetTracker>& c);

 private:
  // Appends a holder. Before the list would grow it first sheds destroyed holders, so it stays
  // within twice the live holders however many are made and destroyed between clean passes.
  void Hold(engine::Handle<engine::GameObject> holder);
  void DropDestroyed();

  std::shared_ptr<engine::Object> _asset;
  std::string _route;
  std::vector<engine::Handle<engine::GameObject>> _references;
  bool _Trashed = false;
};

// One route being loaded asynchronously, with the callbacks waiting for it.
class AssetLoadRequest : public engine::Object {
  ENGINE_OBJECT(AssetLoadRequest, engine::Object)

 public:
  explicit AssetLoadRequest(std::string route = {}) : _route(std::move(route)) {}
  void AddCallback(engine::Callback cb) { _callbacks.push_back(std::move(cb)); }
  const std::vector<engine::Callback>& GetCallbacks() const { return _callbacks; }
  void Clear() { _callbacks.clear(); }
  const std::string& route() const { return _route; }

  static void Reflect(engine::ClassBuilder<AssetLoadRequest>& c);

 private:
  std::string _route;
  std::vector<engine::Callback> _callbacks;
};

}  // namespace Kelmora
