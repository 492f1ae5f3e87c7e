#pragma once
// The kinds of asset that bundles and the built-in resources hold, and how a payload becomes one.
// Textures and sprites are engine::Texture2D and engine::Sprite (engine/texture.h).
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/bundle_file.h"
#include "engine/assets/texture.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "engine/scene/scene_data.h"

namespace engine {

class World;
class GameObject;
class Transform;

class TextAsset : public Object {
  ENGINE_OBJECT(TextAsset, Object)

 public:
  std::string text;
  static void Reflect(ClassBuilder<TextAsset>& c);
};

// Films: kept as bytes until a player reads them. Sounds are engine::AudioClip (audio_clip.h).
class BinaryAsset : public Object {
  ENGINE_OBJECT(BinaryAsset, Object)

 public:
  AssetKind kind = AssetKind::Sound;
  std::vector<uint8_t> bytes;
  static void Reflect(ClassBuilder<BinaryAsset>& c);
};

// Template and scene data with the assets it names already loaded, so instancing only looks
// them up. Holding the data holds those assets.
class SceneDataAsset : public Object {
  ENGINE_OBJECT(SceneDataAsset, Object)

 public:
  nlohmann::json data;
  // The file the data was read from (a bundle's or a resource's), for error messages.
  std::string source;
  // Keyed by the reference object's text.
  std::map<std::string, Value> refs;
  SceneData::AssetResolver Resolver() const;
};

// A scene-object tree that instances are made from.
class Template : public SceneDataAsset {
  ENGINE_OBJECT(Template, SceneDataAsset)

 public:
  ~Template() override;
  // A new tree in the world's scene; null (logged) when the data is malformed.
  GameObject* Instantiate(World& world, Transform* parent = nullptr) const;
  // The template's own tree, built once, never active and outside the scene, for reading the
  // components of the template itself.
  GameObject* Prototype(World& world) const;

  static void Reflect(ClassBuilder<Template>& c);

 private:
  mutable Handle<GameObject> prototype_;
};

class SceneAsset : public SceneDataAsset {
  ENGINE_OBJECT(SceneAsset, SceneDataAsset)
};

// The index bundle's dependency manifest: every bundle's direct and all (transitive) dependencies.
class AssetBundleManifest : public Object {
  ENGINE_OBJECT(AssetBundleManifest, Object)

 public:
  struct Deps {
    std::vector<std::string> direct, all;
  };
  // Throws BundleError on malformed data, a name that climbs out of "AssetBundles/", or a
  // dependency on an unlisted bundle. ParseBundles makes no object, so any thread may call it.
  static std::map<std::string, Deps> ParseBundles(std::span<const uint8_t> bytes, const std::string& what);
  static std::shared_ptr<AssetBundleManifest> Parse(std::span<const uint8_t> bytes, const std::string& what);
  static std::string Serialize(const std::map<std::string, Deps>& bundles);

  std::vector<std::string> GetAllAssetBundles() const;
  // Empty for an unknown bundle.
  const std::vector<std::string>& GetAllDependencies(const std::string& bundle) const;
  const std::vector<std::string>& GetDirectDependencies(const std::string& bundle) const;

  std::map<std::string, Deps> bundles;
};

// Loads the asset a reference object names ({"asset": ..., "kind": ..., "bundle": ...}).
using RefLoader = std::function<Value(const nlohmann::json& ref)>;

// Turns a payload into an asset. Sprites find their texture and templates their references
// through `load_ref`. Throws std::runtime_error naming the asset and `source` (its bundle's file)
// on malformed data.
std::shared_ptr<Object> DecodeAsset(AssetKind kind, const std::string& name, std::vector<uint8_t> bytes,
                                    std::string_view source, const RefLoader& load_ref);

// Erases the entries of a cache of shared assets that nothing but the cache holds; returns how
// many. Repeats, since an erased template can free what it referred to.
template <typename Map>
size_t DropUnusedEntries(Map& cache) {
  size_t dropped = 0;
  for (bool again = true; again;) {
    again = false;
    for (auto it = cache.begin(); it != cache.end();) {
      if (it->second.use_count() == 1) {
        it = cache.erase(it);
        ++dropped;
        again = true;
      } else {
        ++it;
      }
    }
  }
  return dropped;
}

// The kind of object an asset of that kind becomes.
const TypeInfo& AssetType(AssetKind kind);

// Shaders, clips, controllers and skeletons are parsed by families above this one: each installs its decoder
// at start. A decoder throws std::runtime_error naming `what` and the item at fault.
using AssetDecoder = std::function<std::shared_ptr<Object>(
    std::span<const uint8_t> bytes, const std::string& what, const RefLoader& load_ref)>;
void SetAssetDecoder(AssetKind kind, AssetDecoder decode, const TypeInfo* type);

}  // namespace engine
