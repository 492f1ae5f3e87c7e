#pragma once
// Open asset bundles. A bundle keeps its file open and reads an asset's bytes only when it is first
// loaded; loaded assets are cached by name and kind until the bundle is unloaded or nothing but
// the cache holds them (Assets::UnloadUnusedAssets).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/bundle_file.h"
#include "engine/core/async_operation.h"

namespace engine {

class AssetBundle : public Object, public std::enable_shared_from_this<AssetBundle> {
  ENGINE_OBJECT(AssetBundle, Object)

 public:
  ~AssetBundle() override;

  // A plain path, "file://" + path, or "jar:file://" + archive or folder + "!/" + entry. The
  // bundle's name is the part of the path after its last "AssetBundles/" (else the file name).
  // Null when the file is missing, damaged or a bundle of that name is open; `error` says why.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::string* error);
  // `source` names where the bytes came from in errors and as the bundle's path (default: the name).
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, const std::string& name,
                                                     std::string* error, const std::string& source = {});
  // The open bundle of that name, or null.
  static std::shared_ptr<AssetBundle> Find(const std::string& name);
  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  // The name a path gives its bundle.
  static std::string NameOfPath(const std::string& path);

  const std::string& path() const { return path_; }
  bool isStreamedSceneAssetBundle() const;
  std::vector<std::string> GetAllAssetNames() const;
  std::vector<std::string> GetAllScenePaths() const;
  bool Contains(std::string_view name) const;

  // The asset of that name (of that kind when given). Null when there is none, when it is of
  // another kind (a warning), or when its bytes are damaged (an error naming the bundle).
  std::shared_ptr<Object> LoadAsset(std::string_view name, std::optional<AssetKind> kind = std::nullopt);
  std::vector<std::shared_ptr<Object>> LoadAllAssets();
  // Finishes on a later frame with the same result LoadAsset gives.
  std::shared_ptr<class AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                           std::optional<AssetKind> kind = std::nullopt);

  // Closes the file. With unloadAllLoadedObjects the assets loaded from it are unloaded too:
  // their handles read null, though owners keep valid memory.
  void Unload(bool unloadAllLoadedObjects);
  bool closed() const { return !reader_; }

  // Cached assets: name, kind and the asset.
  struct Cached {
    std::string name;
    AssetKind kind;
    std::shared_ptr<Object> asset;
  };
  std::vector<Cached> cached() const;
  // Drops cached assets that nothing else holds; returns how many.
  size_t DropUnused();

  static void Reflect(ClassBuilder<AssetBundle>& c);

 private:
  static std::shared_ptr<AssetBundle> Open(std::unique_ptr<BundleReader> reader, std::string path,
                                           std::string name, std::string* error);
  Value LoadRef(const nlohmann::json& ref);

  std::unique_ptr<BundleReader> reader_;
  std::string path_;
  std::map<std::tuple<std::string, AssetKind>, std::shared_ptr<Object>, std::less<>> cache_;
};

class AssetBundleRequest : public AsyncOperation {
  ENGINE_OBJECT(AssetBundleRequest, AsyncOperation)

 public:
  AssetBundleRequest(std::shared_ptr<AssetBundle> bundle, std::string name, std::optional<AssetKind> kind);
  // The loaded asset once done, else null.
  std::shared_ptr<Object> asset();
  static void Reflect(ClassBuilder<AssetBundleRequest>& c);

 protected:
  bool Advance() override;

 private:
  std::shared_ptr<AssetBundle> bundle_;
  std::string asset_name_;
  std::optional<AssetKind> kind_;
  std::shared_ptr<Object> result_;
};

// What the process has loaded, for tests and debugging tools, and the engine's unload of
// unreferenced assets.
struct LoadedAssetInfo {
  std::string source;  // "bundle <name>", "resources", or "unloaded bundle"
  std::string name;
  std::string kind;
  long holders;  // owners besides the cache itself
};

class Assets {
 public:
  static std::vector<LoadedAssetInfo> Loaded();
  // Drops every cached asset nothing else holds, in bundles and built-in resources.
  static size_t UnloadUnusedAssets();
  // Assets of a bundle that was closed without unloading them: listed while something holds them.
  static void KeepDetached(std::shared_ptr<Object> asset, AssetKind kind);
  // How many owners the asset has besides the caches of open bundles and built-in resources
  // (and besides `asset` itself when it is a temporary copy: pass 1 as `own`).
  static long OwnersOutsideCaches(const std::shared_ptr<Object>& asset, long own = 0);
};

}  // namespace engine
