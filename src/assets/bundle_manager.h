#pragma once
// Routes, asset bundles and their recycling. Bundles open with all their dependencies; a bundle that
// others depend on carries a ref link naming each dependent, so the recycle pass unloads it only
// once nothing linked to it and no dependent is left.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_tracker.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/component.h"

namespace Kelmora {

class BundleRoute {
 public:
  BundleRoute() = default;
  BundleRoute(std::string route, std::string bundle, bool exist_streaming)
      : _route_path(std::move(route)), _bundle_name(std::move(bundle)), _exist_streaming(exist_streaming) {}
  const std::string& GetBundleName() const { return _bundle_name; }
  const std::string& route() const { return _route_path; }
  bool exist_streaming() const { return _exist_streaming; }
  // The updated copy, else the packaged copy when the flag says there is one, else nothing
  // (logged "AssetBundle Not Exist ").
  std::optional<std::string> GetBundlePath() const;
  std::optional<std::string> GetWWWBundlePath() const;

 private:
  std::string _route_path, _bundle_name;
  bool _exist_streaming = false;
};

class BundleContainer {
 public:
  BundleContainer(std::string path, std::shared_ptr<engine::AssetBundle> bundle)
      : _path(std::move(path)), _bundle(std::move(bundle)) {}

  // The asset named by the route's last segment ("/" or "\" separate segments).
  std::shared_ptr<engine::Object> Load(const std::string& route,
                                       std::optional<engine::AssetKind> kind = std::nullopt);
  std::shared_ptr<engine::Sprite> LoadSprite(const std::string& route);
  std::shared_ptr<engine::AssetBundleRequest> LoadAsync(const std::string& route,
                                                        std::optional<engine::AssetKind> kind = std::nullopt);
  // Forgets the trashed trackers first: a bundle kept open for long would otherwise collect one
  // per clean pass that dropped its asset.
  void AddLinkedAsset(std::shared_ptr<AssetTracker> tracker);
  void AddRefCount(const std::string& bundle_name);
  void RemoveRefCount(const std::string& bundle_name);
  // Drops trashed trackers; true when no tracker and no ref link is left.
  bool CheckEmpty();
  void Dispose(bool unloadAll);

  const std::string& path() const { return _path; }
  const std::shared_ptr<engine::AssetBundle>& bundle() const { return _bundle; }
  const std::vector<std::string>& dependents() const { return _Dependented; }
  const std::vector<std::shared_ptr<AssetTracker>>& linked_assets() const { return _linked_assets; }
  static std::string AssetName(const std::string& route);

 private:
  void DropTrashed();
  std::string _path;
  std::shared_ptr<engine::AssetBundle> _bundle;
  std::vector<std::shared_ptr<AssetTracker>> _linked_assets;
  std::vector<std::string> _Dependented;
};

class BundleManager : public engine::Component {
  ENGINE_OBJECT(BundleManager, engine::Component)

 public:
  static constexpr const char* MATCHER_PATH = "PathMatcher.txt";
  static double RECYCLE_TIME;

  // Frame task: fills the route table.
  engine::Task LoadSearcher();
  void Init();
  // Null (logged) when the route is unknown, or its bundle or one of its dependencies cannot be
  // opened; a failed load leaves nothing open.
  std::shared_ptr<BundleContainer> LoadSync(const std::string& route_path);
  // Frame task: opens a scene's bundle (and its dependencies). When the scene has a route but its
  // bundle or a dependency cannot be opened, nothing it opened stays open and `error` (when
  // given) says why; a scene without a route is no error.
  engine::Task LoadScene(std::string scene_name, std::string* error = nullptr);
  void UnloadScene(const std::string& scene_name);
  void Recycle();

  static std::string GetBundlePath(const std::string& bundle_name);
  static std::string GetPersistentPath();
  static std::string GetStreamingPath();

  void Update() override;
  void OnDestroy() override;

  const std::map<std::string, BundleRoute>& routes() const { return _RouteSearcher; }
  const BundleRoute* FindRoute(const std::string& route) const;
  const std::map<std::string, std::shared_ptr<BundleContainer>>& open_bundles() const { return _BundleCache; }
  const std::map<std::string, std::shared_ptr<engine::AssetBundle>>& scene_bundles() const {
    return _SceneCache;
  }
  const std::shared_ptr<engine::AssetBundleManifest>& manifest() const { return _Manifest; }
  const std::vector<std::string>& scene_records() const { return _load_unload_scene_rec; }
  bool delay_recycle() const { return _DelayRecycle; }
  double last_recycle_stamp() const { return _Last_Recycle_Stamp; }

 private:
  const std::vector<std::string>& Dependencies(const std::string& bundle) const;
  std::shared_ptr<BundleContainer> Open(const std::string& bundle_name, const std::string& path,
                                        std::string* error);
  // Opens what is not open of a bundle's dependencies and links each to it; all or none: on
  // failure `error` names the dependency and its file. `opened`: those it opened.
  bool OpenDependencies(const std::string& bundle_name, std::string* error,
                        std::vector<std::string>* opened = nullptr);
  void ReleaseDependencies(const std::string& bundle_name, const std::vector<std::string>& opened);
  bool LoadsInFlight() const;
  bool NeededByOpenBundle(const std::string& bundle_name) const;
  void Dispose(const std::string& bundle_name);
  bool Release(const std::string& bundle_name);

  std::map<std::string, BundleRoute> _RouteSearcher;
  std::map<std::string, std::shared_ptr<BundleContainer>> _BundleCache;
  std::map<std::string, std::shared_ptr<engine::AssetBundle>> _SceneCache;
  std::shared_ptr<engine::AssetBundleManifest> _Manifest;
  std::vector<std::string> _load_unload_scene_rec;
  double _Last_Recycle_Stamp = 0;
  bool _DelayRecycle = false;
  // Why Init could not load the manifest: bundles cannot be opened with their dependencies.
  std::string _ManifestError;
};

}  // namespace Kelmora
