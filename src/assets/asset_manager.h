#pragma once
// The scripts' front for assets in bundles: each route is loaded once and shared, and stays loaded
// exactly as long as one of its holders (an instance, an atlas holder object, a display object
// showing a sprite) is alive. A clean pass once a minute drops what nobody holds.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_tracker.h"
#include "engine/assets/texture.h"
#include "engine/core/component.h"

namespace engine {
class AssetBundleRequest;
enum class AssetKind : uint16_t;
}  // namespace engine

namespace Kelmora {

class UIDynamic;
class BundleContainer;

class AssetManager : public engine::Component {
  ENGINE_OBJECT(AssetManager, engine::Component)

 public:
  static constexpr double CLEAN_INTERVAL = 60.0;

  bool IsDebugMode = false;
  double _LastTimeStamp = 0;
  std::map<std::string, std::shared_ptr<AssetLoadRequest>> RequestCache;
  std::map<std::string, std::shared_ptr<AssetTracker>> AssetCache;
  std::map<int64_t, std::vector<std::string>> NoAtlasRef;

  engine::GameObject* LoadSync(const std::string& route);
  void LoadAsync(const std::string& route, engine::Callback callback);
  engine::GameObject* LoadLocal(const std::string& route);
  engine::GameObject* LoadAtlas(const std::string& route);
  std::shared_ptr<engine::Sprite> LoadSprite(const std::string& route, engine::GameObject* gloo);
  std::shared_ptr<engine::Sprite> LoadNoAtlasSprite(const std::string& route, engine::GameObject* gloo);
  void UnloadNoAtlasSpriteByGloo(engine::GameObject* gloo);
  void Recycle();
  void LightRecycle();
  void Print();
  bool FileExist(const std::string& path);
  void DeleteFile(const std::string& path);
  void CreateTextFile(const std::string& path, const std::string& content);
  std::string LoadText(const std::string& path);

  void Awake() override;
  void Update() override;
  void OnApplicationQuit() override;

  // Real time since start of the last clean pass.
  double recycle_time() const { return _LastTimeStamp; }

  static void Reflect(engine::ClassBuilder<AssetManager>& c);

  // The clean pass; not script-facing.
  void Clean();

 private:
  void AddUniqueNoAtlas(engine::GameObject* gloo, const std::string& route);
  // Loads the asset of a route of that kind from its bundle and tracks it; null (logged) when the
  // bundle cannot be opened or holds no such asset.
  std::shared_ptr<AssetTracker> Track(const std::string& route, engine::AssetKind kind,
                                      const std::string& asset_route);
  UIDynamic* AtlasOf(AssetTracker& tracker);
  engine::Task LoadAsyncTask(std::string route, std::shared_ptr<BundleContainer> container,
                             std::shared_ptr<engine::AssetBundleRequest> load);
  static void Call(const engine::Callback& cb, engine::GameObject* instance);
};

}  // namespace Kelmora
